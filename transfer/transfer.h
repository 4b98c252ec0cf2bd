// Transfers, the DOS shell and the DOS command: a menu choice becomes a
// command line run through the command interpreter. The names Porthaul puts
// into a command are quoted for the shell and nothing is ever cut (see
// command_line.h); a transfer that has run ends the program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// Upload (direction 1) or download (2) with protocol 1 to 5. False when the
// file choice or the file-name question was cancelled and nothing ran; true
// when the command ran and FinishTransfer has had its key: the caller then
// ends the program (a transfer that has run always ends it).
bool RunTransfer(int16_t direction, int16_t protocol);

// Runs the interpreter named by COMSPEC (the platform's shell when unset)
// with commandLine as its argument text (" /C " + command, or empty for an
// interactive shell), waits for it, and flushes the keyboard. The outcome is
// used only for the transfer's end line.
ChildOutcome RunCommand(const std::string& commandLine);

// After a transfer's run: a line naming a non-zero exit status of the
// driver, the blinking end stamp on the row below the driver's output and
// the alarm every 1.53 s until a key waits (unless SoundAlarm is "N": no
// stamp, no alarm, return at once). The key is left for the exit sequence.
void FinishTransfer(const ChildOutcome& outcome);

// Replaces the first caret of text by name (taken as it is: callers quote).
// A caret inside name stays part of it.
void SubstituteCaret(std::string& text, const std::string& name);
