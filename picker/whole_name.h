// The whole name of the highlighted entry, on the row just above the
// picker's frame (row 5, columns L to L + 45), so that names cut in the
// list can be told apart; cut in the middle only when wider than its 44
// columns. Draws through screen/.
#pragma once

#include "picker/picker_state.h"

constexpr int WholeNameRow = 5;
constexpr size_t WholeNameWidth = 44;

// Writes a blank, the entry's name fitted to 44 columns and a blank at
// column Left, row 5, in the highlight's colours (the blank placeholder: a
// blank bar).
void DrawWholeName(const PickerState& state, const DirEntry& entry);
