// The highlight's moves through the list: a line, a page, the first and the
// last entry. Each keeps the list's state between keystrokes: window row r
// shows entry Cursor - CursorRow + r, the top entry is never below 1, and
// with 14 or more entries the bottom row never lies beyond the last one.
// A line move redraws two rows and, when it scrolls, moves the twelve rows
// between them as a block.
#pragma once

#include "picker/picker_state.h"

void LineUp(PickerState& state);    // only when Cursor > 1
void LineDown(PickerState& state);  // only when Cursor < Count
void PageUp(PickerState& state);    // to the top row, then 13 entries back
void PageDown(PickerState& state);  // to the bottom row, then 13 entries on
void FirstEntry(PickerState& state);
void LastEntry(PickerState& state);
