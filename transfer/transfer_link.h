// Whether a transfer can go from here: a template that runs DSZ over a
// link that cannot carry its protocol (mosh, or tmux for receives and the
// sends but Zmodem) is stopped before any picker, question or driver, with
// why and what to do on row 25.
#pragma once

#include <cstdint>
#include <string>

// The row-25 line for the template of a transfer in this direction (1
// upload, 2 download) on this link; empty when it can go (or does not run
// DSZ, whose link needs are unknown).
std::string LinkRefusal(const std::string& templateText);

// False after showing LinkRefusal on row 25 until a key is pressed; true
// when the transfer may go on.
bool TransferCanGo(int16_t direction, int16_t protocol);
