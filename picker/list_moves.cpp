/*
 * Moves the highlight a line, a page or to either end and redraws only what changes: window row r
 * lies on screen row 6 + r, and a one-line scroll shifts screen rows 8 to 19 as a block.
 */
#include "picker/list_moves.h"

#include <algorithm>

#include "picker/directory_list.h"
#include "screen/windows.h"

namespace {

uint8_t Column(int column) { return static_cast<uint8_t>(column); }

// Draws entries first to last plain on window rows 1, 2, ...
void DrawEntriesPlain(PickerState& state, int first, int last, int firstRow) {
  for (int position = first; position <= last; ++position)
    DrawRow(state, position, position - first + firstRow, false);
}

}  // namespace

void LineUp(PickerState& state) {
  if (state.Cursor <= 1) return;
  if (state.CursorRow == 1) {
    // On the top row the list scrolls down one: rows 8 to 19 move to 9 to 20, the entry that was
    // on row 14 drops off, and rows 7 and 8 are drawn again.
    MoveBlockDown(Column(state.Left + 1), 8, Column(state.Left + 44), 19, Column(state.Left + 1), 9);
  } else {
    --state.CursorRow;
  }
  --state.Cursor;
  // Draws the entry the highlight left, now one row below it, without the highlight.
  DrawOldRowPlain(state, 6 + state.CursorRow + 1);
  DrawRow(state, state.Cursor, state.CursorRow, true);
}

void LineDown(PickerState& state) {
  if (state.Cursor >= state.Count) return;
  if (state.CursorRow >= ListRows) {
    MoveBlockUp(Column(state.Left + 1), 8, Column(state.Left + 44), 19, Column(state.Left + 1), 7);
  } else {
    ++state.CursorRow;
  }
  ++state.Cursor;
  DrawOldRowPlain(state, 6 + state.CursorRow - 1);
  DrawRow(state, state.Cursor, state.CursorRow, true);
}

void PageUp(PickerState& state) {
  if (state.Cursor <= 1) return;
  int first;
  if (state.CursorRow == 1) {
    // From the top row the page goes 13 entries back, not below 1: Cursor 7 gives entries 1 to 14,
    // with 1 highlighted.
    first = std::max(state.Cursor - 13, 1);
    int last = std::min(first + 13, static_cast<int>(state.Count));
    DrawEntriesPlain(state, first + 1, last, 2);
  } else {
    DrawRow(state, state.Cursor, state.CursorRow, false);
    first = state.Cursor - state.CursorRow + 1;
  }
  state.Cursor = first;
  state.CursorRow = 1;
  DrawRow(state, state.Cursor, 1, true);
}

void PageDown(PickerState& state) {
  if (state.Cursor >= state.Count) return;
  int last;
  if (state.CursorRow == ListRows) {
    last = std::min(state.Cursor + 13, static_cast<int>(state.Count));
    int first = std::max(last - 13, 1);
    DrawEntriesPlain(state, first, last - 1, 1);
  } else {
    DrawRow(state, state.Cursor, state.CursorRow, false);
    // Otherwise the highlight only jumps to the window's bottom row, or to the last entry if that
    // comes sooner: Cursor 3 on row 3 goes to 3 + 14 - 3 = 14.
    last = std::min(state.Cursor + ListRows - state.CursorRow, static_cast<int>(state.Count));
  }
  state.Cursor = last;
  // With fewer entries than rows the last one sits on row Count; otherwise the window is full and
  // the highlight is on the bottom row.
  state.CursorRow = std::min(ListRows, state.Count);
  DrawRow(state, state.Cursor, state.CursorRow, true);
}

void FirstEntry(PickerState& state) {
  if (state.Cursor <= 1) return;
  DrawEntriesPlain(state, 1, std::min(static_cast<int>(ListRows), static_cast<int>(state.Count)), 1);
  state.Cursor = 1;
  state.CursorRow = 1;
  DrawRow(state, 1, 1, true);
}

void LastEntry(PickerState& state) {
  if (state.Cursor >= state.Count) return;
  // The last window starts 13 entries before the end: of 20 entries it shows 7 to 20, with 20 on
  // row 14.
  int first = std::max(state.Count - 13, 1);
  DrawEntriesPlain(state, first, state.Count, 1);
  state.Cursor = state.Count;
  state.CursorRow = state.Count - first + 1;
  DrawRow(state, state.Count, state.CursorRow, true);
}
