// Start-up, the main loop and the exit sequence: the program's spine. Starts
// the services in their fixed order, builds the MenuText from the Settings,
// turns argument 1 into keystrokes, then draws the desktop, runs the menu bar
// and dispatches its choices until QuitProgram ends the run. The top of the
// program: the only folder that calls config/, menu/ and transfer/; nothing
// below calls back into it (a transfer that has run returns, and the main
// loop quits).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/bounded_string.h"

extern BoundedString<20> MenuText[22];  // "|" starts a top item, "||" ends the list
extern BoundedString<15> KeyArgument;   // argument 1, cut to 15 characters

// What the words of the command line ask for. Options come first: "-h" or
// "--help", "-V" or "--version"; "--" ends them, so the word after it is the
// keystroke argument even when it starts with "-". The first word that is
// no option is the keystroke argument; words after it are ignored.
enum class CommandLineRequest { RunInterface, ShowUsage, ShowVersion, RefuseOption };
struct CommandLine {
  CommandLineRequest Request = CommandLineRequest::RunInterface;
  bool HasKeys = false;  // a keystroke argument was given (it may be empty)
  std::string Keys;      // the keystroke argument, whole
  std::string Option;    // the unknown option, for RefuseOption
};
CommandLine ReadCommandLine(const std::vector<std::string>& words);

// The program entry. The usage (-h) and the version (-V) go to standard
// output with status 0; an unknown option gives "porthaul: unknown option X"
// and "Try 'porthaul --help'..." on standard error with status 2; all three return before the
// terminal is touched. Otherwise it starts up and runs the main loop, and
// ends through QuitProgram.
int RunPorthaul(int argumentCount, char** arguments);

// Start-up steps, in order: console runtime, video, windows, input, menu,
// the Settings clamped, BuildMenuText, SetColours, the argument's keystrokes
// and the rising sweep.
void StartProgram(int argumentCount, char** arguments);
// One pass of the main loop: desktop, help line, RunMenu, dispatch.
void MainLoopPass();

// Appends (code, scan code 1) at the type-ahead buffer's tail; no room test.
void StuffKey(uint8_t code);
// Rebuilds the 22 MenuText entries from the protocol names of the Settings.
void BuildMenuText();
// The exit sequence: flush, normal cursor, clear screen, the keystroke 0
// left for the next reader, the falling sweep, exit code 0.
[[noreturn]] void QuitProgram();
