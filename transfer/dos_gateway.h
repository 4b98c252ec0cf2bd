// The System menu: the DOS shell (the interactive interpreter under its
// title line) and the DOS command (one command line, a file picked for each
// caret). Both run through RunCommand (transfer.h) and come back to the menu.
#pragma once

#include <cstdint>

// System menu: item 1 DosGateway, item 2 DosCommand, others nothing.
void SystemItem(int16_t item);
// The interactive interpreter under the title line, until the user leaves.
void DosGateway();
// One command line in a window, a file picked for every caret, the run, and
// "press a key..." before the menu comes back.
void DosCommand();
