#include "config/configure.h"

// Placeholders until the forms and the save land.
void Configure(int) {}
bool SaveSettings() { return false; }
