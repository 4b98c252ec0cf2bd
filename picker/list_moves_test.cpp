/*
 * Drives the list moves through ActOnKey in directories of different sizes, and after every key
 * checks with ListProblems that the screen agrees with Cursor and CursorRow; fixed key sequences
 * pin exact positions at the window's edges and on short lists.
 */
#include "picker/list_moves.h"

#include <gtest/gtest.h>

#include "picker/directory_list.h"
#include "picker/picker_steps.h"
#include "picker/picker_test_support.h"

namespace {

using namespace picker_test;

// Left column given to OpenPicker; a list row's name starts at column L + 2.
constexpr int L = 30;

// A directory of count entries: ".." and count - 1 files f01, f02, ...
class ListMovesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetScreenAndSettings(); }
  void OpenWithEntries(int count) {
    fs::current_path(tree_.MakeDirectory("list" + std::to_string(count)));
    for (int i = 1; i < count; ++i)
      tree_.MakeFile("list" + std::to_string(count) + "/f" + (i < 10 ? "0" : "") + std::to_string(i),
                     static_cast<size_t>(i));
    state_ = PickerState{};
    OpenPicker(state_, L, false);
    ReadDirectory(state_);
    ASSERT_EQ(state_.Count, count);
  }
  // Presses key and checks the list's state against the screen.
  void Press(KeyCode key, const std::string& context) {
    ActOnKey(state_, key);
    ASSERT_EQ(ListProblems(state_), "") << context << ", key " << int(key) << ", Cursor " << state_.Cursor
                                        << ", CursorRow " << state_.CursorRow;
  }
  void Expect(int cursor, int cursorRow, const std::string& context) {
    EXPECT_EQ(state_.Cursor, cursor) << context;
    EXPECT_EQ(state_.CursorRow, cursorRow) << context;
  }

  TemporaryTree tree_;
  PickerState state_{};
};

TEST_F(ListMovesTest, EveryMoveKeepsTheListWhole) {
  const KeyCode keys[] = {KeyUp, KeyDown, KeyPageUp, KeyPageDown, KeyHome, KeyEnd, MouseUp, MouseDown};
  // Counts below, at and above the window's 14 rows.
  for (int count : {1, 3, 13, 14, 15, 20, 40}) {
    OpenWithEntries(count);
    std::mt19937 random(static_cast<unsigned>(count));
    for (int step = 0; step < 600 && !HasFatalFailure(); ++step) {
      // Runs of the same key reach the edges and scroll
      KeyCode key = keys[random() % 8];
      // Each chosen key is pressed one to four times; the loops stop after the first fatal
      // failure, because an ASSERT in Press ends only Press.
      for (int repeat = static_cast<int>(random() % 4); repeat >= 0 && !HasFatalFailure(); --repeat)
        Press(key, std::to_string(count) + " entries, step " + std::to_string(step));
    }
  }
}

TEST_F(ListMovesTest, TwentyEntriesPageDownFromRow3) {
  OpenWithEntries(20);
  Press(KeyDown, "down");
  Press(KeyDown, "down");
  Expect(3, 3, "on row 3");
  Press(KeyPageDown, "first page down");
  Expect(14, 14, "to entry 14 on row 14");
  Press(KeyPageDown, "second page down");
  Expect(20, 14, "entries 7 to 20, 20 on row 14");
  // Screen row 7 is the window's top row, and entry 7 is f06 because entry 1 is "..".
  EXPECT_EQ(FakeText(L + 2, L + 14, 7), "f06          ");  // entry 7
  Press(KeyPageUp, "page up");
  Expect(7, 1, "to the top row");
  Press(KeyPageUp, "page up again");
  Expect(1, 1, "13 entries back, not below 1");
  Press(KeyEnd, "end");
  Expect(20, 14, "end");
  Press(KeyHome, "home");
  Expect(1, 1, "home");
}

TEST_F(ListMovesTest, ScrollingOneLineAtTheEdges) {
  OpenWithEntries(20);
  // Thirteen Down presses take entry 1 on row 1 to entry 14 on row 14.
  for (int i = 0; i < 13; ++i) Press(KeyDown, "down to row 14");
  Expect(14, 14, "bottom row");
  Press(KeyDown, "scrolls");
  Expect(15, 14, "scrolled up one");
  EXPECT_EQ(FakeText(L + 2, L + 4, 7), "f01");  // entry 2 on the top row
  Press(KeyPageUp, "to the top row");
  Expect(2, 1, "top row");
  Press(KeyUp, "scrolls back");
  Expect(1, 1, "scrolled down one");
}

TEST_F(ListMovesTest, ThreeEntriesMoveOnlyWithinTheRowsTheyFill) {
  OpenWithEntries(3);
  Press(KeyPageDown, "page down");
  Expect(3, 3, "last entry on row 3");
  // On the last entry, Down, PageDown and End return at once and leave Cursor and CursorRow alone.
  Press(KeyDown, "down on the last");
  Press(KeyPageDown, "page down on the last");
  Press(KeyEnd, "end on the last");
  Expect(3, 3, "nothing moved");
  Press(KeyPageUp, "page up");
  Expect(1, 1, "first");
  Press(KeyUp, "up on the first");
  Press(KeyHome, "home on the first");
  Expect(1, 1, "nothing moved");
}

TEST_F(ListMovesTest, LineMoveWithoutScrollRedrawsOnlyTwoRows) {
  OpenWithEntries(20);
  PutText(L + 20, 12, 0x07, "#");  // a cell of window row 6, untouched by a move on rows 1 and 2
  ActOnKey(state_, KeyDown);
  // Only the two rows around the highlight were redrawn; a full redraw would have overwritten the
  // mark.
  EXPECT_EQ(FakeChar(L + 20, 12), '#');
}

}  // namespace
