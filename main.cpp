/*
 * Hands the command line to RunPorthaul and returns its exit status.
 */
#include "shell/program.h"

int main(int argumentCount, char** arguments) { return RunPorthaul(argumentCount, arguments); }
