// The steps of a transfer's run, apart so that each can be checked alone:
// the console screen before the driver and the lines after it.
#pragma once

#include "platform/platform.h"

// Clears the screen for the console, writes "Start: " and the time at
// column 1, row 1, and puts the cursor on row 2 for the driver's output.
void StartTransferScreen();

// The lines below the driver's output: "Transfer program ended with status
// N." when the driver's status is not 0, then, unless SoundAlarm is "N", the
// blinking end stamp with "press a key...". Returns false when the alarm
// is off (no stamp). A failed console line break is the run-time error stop.
bool ShowTransferEnd(const ChildOutcome& outcome);
