/*
 * Tests windows and block routines over a patterned screen. Each test resets the fake platform,
 * picks the display, clears the window count and paints the pattern, then compares raw snapshots
 * of video memory so that any stray byte fails. Open and close must give back the exact screen and
 * cursor, and a second open must close the first window. Block moves, fills and attribute writes
 * must touch only their rectangles, and cursor shapes must follow the display. A last test checks
 * that text beyond code page 437 survives a window.
 */
#include "screen/windows.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fake_platform.h"
#include "platform/video_memory.h"
#include "screen/video.h"

namespace {

// Takes both bytes of every cell, character and attribute, so equal snapshots mean identical
// screens.
std::string Snapshot() { return std::string(reinterpret_cast<const char*>(VideoMemory), sizeof VideoMemory); }

std::string TextIn(const std::string& snapshot, int left, int right, int row) {
  std::string text;
  for (int col = left; col <= right; ++col)
    text += snapshot[static_cast<size_t>(((row - 1) * 80 + col - 1) * 2)];
  return text;
}

// Fills the screen with a pattern in which every cell differs from its
// neighbours, so any misplaced copy shows.
void PaintPattern() {
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      PutText(static_cast<uint8_t>(col), static_cast<uint8_t>(row), static_cast<uint8_t>(row),
              std::string(1, static_cast<char>('A' + (col + row) % 26)));
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    DetectVideo();
    StartWindows();
    PaintPattern();
  }
  // Frees any save a test left open, without touching the screen.
  void TearDown() override { CloseWindow(false); }
};

TEST_F(WindowsTest, OpenWindowSavesItsRectangleWithTheShadowAndCloseRestoresIt) {
  std::string before = Snapshot();
  SetCursorPos(10, 20);
  CursorInsert();
  OpenWindow(4, 12, 78, 15, 14, 1);
  EXPECT_EQ(OpenWindowCount, 1);
  // The saved rectangle is columns 3..78 by rows 12..16: 76 * 5 = 380 cells of two bytes each.
  EXPECT_EQ(SavedWindow->Buffer.size(), 380u * 2);
  EXPECT_EQ(SavedWindow->Left, 3);
  EXPECT_EQ(SavedWindow->Bottom, 16);
  // The shadow has attribute 0 on column 3 from row 13 and on row 16 up to column 77, while column
  // 78 of row 16 lies outside it.
  for (int row = 13; row <= 16; ++row) EXPECT_EQ(FakeAttr(3, row), 0) << row;
  for (int col = 4; col <= 77; ++col) EXPECT_EQ(FakeAttr(col, 16), 0) << col;
  EXPECT_NE(FakeAttr(78, 16), 0);
  EXPECT_EQ(FakeChar(4, 12), 0xC9);
  // Moving and hiding the cursor inside the window must not outlast the close.
  SetCursorPos(1, 1);
  CursorHidden();
  CloseWindow(true);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(OpenWindowCount, 0);
  EXPECT_EQ(HardwareCursor.Col, 10);
  EXPECT_EQ(HardwareCursor.Row, 20);
  EXPECT_EQ(LookOfCursor(HardwareCursor), CursorLook::Block);
}

TEST_F(WindowsTest, SecondOpenClosesTheFirstSoOnlyTheOriginalScreenComesBack) {
  std::string before = Snapshot();
  SetCursorPos(7, 8);
  CursorNormal();
  OpenWindow(10, 5, 40, 10, 14, 1);
  SetCursorPos(30, 9);
  CursorInsert();
  // This open first closes the first window with restore, which puts the cursor back at (7, 8)
  // with the normal shape before it is saved again. The last close therefore returns that state,
  // not (30, 9).
  OpenWindow(20, 8, 60, 14, 14, 1);
  EXPECT_EQ(OpenWindowCount, 1);
  CloseWindow(true);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(HardwareCursor.Col, 7);
  EXPECT_EQ(HardwareCursor.Row, 8);
  EXPECT_EQ(LookOfCursor(HardwareCursor), CursorLook::Underline);
}

TEST_F(WindowsTest, CloseWithNoWindowChangesNothingNotEvenTheCursor) {
  std::string before = Snapshot();
  SetCursorPos(33, 3);
  CloseWindow(true);
  CloseWindow(false);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(HardwareCursor.Col, 33);
}

TEST_F(WindowsTest, CloseWithoutRestoreLeavesTheWindowAndTheNextOpenRestoresNothing) {
  SetCursorPos(5, 5);
  OpenWindow(10, 5, 40, 10, 14, 1);
  std::string drawn = Snapshot();
  SetCursorPos(20, 7);
  CloseWindow(false);
  EXPECT_EQ(Snapshot(), drawn);
  EXPECT_EQ(HardwareCursor.Col, 5);
  // The count is 0 after the close without restore, so this open has nothing to close and the
  // first window stays drawn.
  OpenWindow(50, 15, 70, 20, 14, 1);
  EXPECT_EQ(FakeChar(10, 5), 0xC9);  // the first window was not restored
}

TEST_F(WindowsTest, BlockMovesCopyRowsAndLeaveTheVacatedRow) {
  struct Case {
    bool Up;
    int ToTop;
    int FirstDestination;
    int LeftBehind;
  };
  // Moving up takes rows 8..19 to 7..18 and leaves row 19 behind; moving down takes them to 9..20
  // and leaves row 8 behind. Either way, the row left behind keeps its old contents.
  for (const Case& c : {Case{true, 7, 7, 19}, Case{false, 9, 9, 8}}) {
    PaintPattern();
    FakeClearBlockMoves();
    std::string before = Snapshot();
    if (c.Up) MoveBlockUp(2, 8, 45, 19, 2, static_cast<uint8_t>(c.ToTop));
    else MoveBlockDown(2, 8, 45, 19, 2, static_cast<uint8_t>(c.ToTop));
    for (int row = 0; row < 12; ++row)
      for (int col = 2; col <= 45; ++col) {
        int from = ((8 + row - 1) * 80 + col - 1) * 2;
        ASSERT_EQ(FakeChar(col, c.FirstDestination + row), static_cast<uint8_t>(before[from]))
            << (c.Up ? "up" : "down") << " row " << row << " col " << col;
      }
    EXPECT_EQ(FakeText(2, 45, c.LeftBehind), TextIn(before, 2, 45, c.LeftBehind));
    EXPECT_EQ(FakeChar(1, 8), static_cast<uint8_t>(before[(7 * 80) * 2]));  // column 1 untouched
    // VideoBlockMoved is called once per block move, with the source rectangle and the target
    // corner.
    ASSERT_EQ(1u, FakeBlockMoves().size()) << "the refresher is told what moved";
    const FakeBlockMove& told = FakeBlockMoves()[0];
    EXPECT_EQ((std::vector<int>{2, 8, 45, 19, 2, c.ToTop}),
              (std::vector<int>{told.Left, told.Top, told.Right, told.Bottom, told.ToLeft, told.ToTop}));
  }
}

TEST_F(WindowsTest, FillPatternKeepsTheColumnsAroundIt) {
  uint8_t left = FakeChar(1, 10);
  // Columns 2..79 make 78 cells, and columns 1 and 80 must keep the pattern.
  FillPattern(2, 5, 79, 23, 7, 0, static_cast<char>(176));
  for (int row = 5; row <= 23; ++row) {
    EXPECT_EQ(FakeText(2, 79, row), std::string(78, '\xB0')) << row;
    EXPECT_EQ(FakeAttr(79, row), 0x07) << row;
  }
  EXPECT_EQ(FakeChar(1, 10), left);
  EXPECT_NE(FakeChar(80, 10), 0xB0);
}

TEST_F(WindowsTest, AttributeWritesKeepCharacters) {
  std::string before = Snapshot();
  SetBlockAttr(5, 5, 10, 6, 15, 4);
  for (int col = 5; col <= 10; ++col) {
    EXPECT_EQ(FakeChar(col, 5), static_cast<uint8_t>(before[(4 * 80 + col - 1) * 2]));
    // Foreground 15 on background 4 packs to 0x4F.
    EXPECT_EQ(FakeAttr(col, 6), 0x4F);
  }
  std::string afterBlock = Snapshot();
  // A zero count must leave memory as it was.
  PutAttrs(1, 1, 0x70, 0);
  EXPECT_EQ(Snapshot(), afterBlock);
}

TEST_F(WindowsTest, CursorShapesFollowTheDisplay) {
  struct Case {
    bool Monochrome;
    void (*Shape)();
    uint8_t Start;
    uint8_t End;
  };
  const Case cases[] = {{false, CursorNormal, 6, 7},  {false, CursorInsert, 5, 7},
                        {false, CursorHidden, 14, 0}, {true, CursorNormal, 13, 14},
                        {true, CursorInsert, 9, 14},  {true, CursorHidden, 14, 0}};
  for (const Case& c : cases) {
    FakeSetMonochrome(c.Monochrome);
    DetectVideo();
    c.Shape();
    uint8_t col, row, start, end;
    GetCursor(col, row, start, end);
    EXPECT_EQ(start, c.Start);
    EXPECT_EQ(end, c.End);
  }
}

}  // namespace

namespace {

// Copies the UTF-8 bytes with no terminator, and Length records how many there are. An empty
// string gives Length 0.
CellText TextOf(CellKind kind, const std::string& utf8 = "") {
  CellText text;
  text.Kind = kind;
  text.Length = static_cast<uint8_t>(utf8.size());
  utf8.copy(text.Bytes, utf8.size());
  return text;
}

// Cells that carry characters beyond code page 437 keep them under a
// window and get them back when it closes; a write over one half of a
// double-width character leaves the other half plain.
TEST(CellTextsTest, WindowsKeepThemAndWritesMakeCellsPlain) {
  FakeReset();
  StartWindows();
  // These bytes are what a cell shows once its extra text is gone.
  PutText(10, 5, 0x07, "???");
  PutCellTexts(
      10, 5, {TextOf(CellKind::WideLeft, "日"), TextOf(CellKind::WideRight), TextOf(CellKind::Narrow, "Λ")});
  EXPECT_EQ(FakeTextUtf8(10, 12, 5), "日Λ");
  OpenWindow(8, 4, 20, 7, 7, 1);
  // The window 8..20 by 4..7 fills cells 10..12 of row 5 with spaces through PutText, which drops
  // their extra text.
  EXPECT_EQ(FakeTextUtf8(10, 12, 5), "   ");
  CloseWindow(true);
  EXPECT_EQ(FakeTextUtf8(10, 12, 5), "日Λ");
  PutText(11, 5, 0x07, "x");
  EXPECT_EQ(FakeTextUtf8(10, 12, 5), "?xΛ") << "the left half shows its stand-in";
  BlankVideoMemory();
  EXPECT_EQ(FakeTextUtf8(10, 12, 5), "   ");
}

}  // namespace
