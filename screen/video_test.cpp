/*
 * Checks the drawing routines against the fake platform's video memory: cutting and wrapping of
 * text, dropping writes past the last cell, centring, attribute packing, frames, panel shadows,
 * line styles and the display segment. Each test starts from a reset fake and a fresh DetectVideo.
 */
#include "screen/video.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace {

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    DetectVideo();
  }
};

TEST_F(VideoTest, EmptyTextChangesNoCell) {
  WriteAt(10, 10, 15, 1, "");
  EXPECT_EQ(FakeChar(10, 10), ' ');
  // A reset cell reads as a space with attribute 0x07, so an empty write must leave both.
  EXPECT_EQ(FakeAttr(10, 10), 0x07);
}

TEST_F(VideoTest, WriteAtCutsAt80Characters) {
  WriteAt(1, 5, 7, 0, std::string(80, 'x') + "yyyyy");
  EXPECT_EQ(FakeRowText(5), std::string(80, 'x'));
  EXPECT_EQ(FakeRowText(6), std::string(80, ' '));
}

TEST_F(VideoTest, TextPastColumn80GoesOnInTheNextRow) {
  WriteAt(75, 3, 7, 0, "0123456789");
  // Columns 75 through 80 take six characters, and the remaining four go on from column 1 of row
  // 4.
  EXPECT_EQ(FakeText(75, 80, 3), "012345");
  EXPECT_EQ(FakeText(1, 4, 4), "6789");
  EXPECT_EQ(FakeChar(5, 4), ' ');
}

TEST_F(VideoTest, WritesPastTheLastCellAreDropped) {
  // Column 80 of row 25 is the last cell, so only "abc" fits.
  WriteAt(78, 25, 7, 0, "abcdef");
  EXPECT_EQ(FakeText(78, 80, 25), "abc");
}

TEST_F(VideoTest, WriteCentredStartsAt40MinusHalfTheLength) {
  struct Case {
    std::string Text;
    int First;
    int Last;
  };
  for (const Case& c : {Case{"abcde", 38, 42}, Case{"abcdef", 37, 42}}) {
    FakeReset();
    WriteCentred(12, 7, 0, c.Text);
    EXPECT_EQ(FakeText(c.First, c.Last, 12), c.Text) << c.Text;
    EXPECT_EQ(FakeChar(c.First - 1, 12), ' ') << c.Text;
    EXPECT_EQ(FakeChar(c.Last + 1, 12), ' ') << c.Text;
  }
}

TEST_F(VideoTest, AttributeKeepsTheBlinkBitOfABackgroundAbove7) {
  EXPECT_EQ(AttributeOf(15, 1), 0x1F);
  EXPECT_EQ(AttributeOf(15, 8), 0x8F);
  EXPECT_EQ(AttributeOf(14 + 128, 0), 0x8E);
}

TEST_F(VideoTest, NarrowFrameHasEmptyHorizontalRuns) {
  DrawFrame(17, 10, 18, 12, 14, 1);
  EXPECT_EQ(FakeText(17, 18, 10), "\xC9\xBB");
  EXPECT_EQ(FakeText(17, 18, 11), "\xBA\xBA");
  EXPECT_EQ(FakeText(17, 18, 12), "\xC8\xBC");
  EXPECT_EQ(FakeChar(19, 10), ' ');
}

TEST_F(VideoTest, PanelShadowCoversOnlyItsOwnCells) {
  WriteAt(1, 1, 7, 0, "");
  // The 'z' background is wider and taller than the panel and its shadow, so the cells just beyond
  // them show whether they were left alone.
  for (int row = 9; row <= 18; ++row) WriteAt(15, static_cast<uint8_t>(row), 2, 3, std::string(52, 'z'));
  DrawPanel(17, 10, 64, 16, 14, 1, true);
  for (int row = 11; row <= 17; ++row) {
    EXPECT_EQ(FakeChar(16, row), ' ') << row;
    EXPECT_EQ(FakeAttr(16, row), 0) << row;
  }
  for (int col = 17; col <= 63; ++col) EXPECT_EQ(FakeAttr(col, 17), 0) << col;
  // The shadow row stops at right - 1 and the shadow column starts at top + 1, so (64, 17) and
  // (16, 10) keep their 'z'.
  EXPECT_EQ(FakeChar(64, 17), 'z');
  EXPECT_EQ(FakeChar(16, 10), 'z');
  EXPECT_EQ(FakeChar(17, 10), 0xC9);
  EXPECT_EQ(FakeChar(64, 16), 0xBC);
  for (int row = 11; row <= 15; ++row) {
    EXPECT_EQ(FakeText(18, 63, row), std::string(46, ' ')) << row;
    EXPECT_EQ(FakeAttr(18, row), 0x1E) << row;
  }
}

TEST_F(VideoTest, LinesUseTheCharacterOfTheirStyle) {
  HorizontalLine(1, 80, 4, 4, 0, LineLowerHalf);
  EXPECT_EQ(FakeRowText(4), std::string(80, '\xDC'));
  HorizontalLine(1, 80, 24, 4, 0, LineUpperHalf);
  EXPECT_EQ(FakeRowText(24), std::string(80, '\xDF'));
  VerticalLine(80, 5, 23, 4, 0, LineFullBlock);
  for (int row = 5; row <= 23; ++row) EXPECT_EQ(FakeChar(80, row), 0xDB);
  // The vertical line starts on row 5, so the half-block that row 4 has in column 80 survives.
  EXPECT_EQ(FakeChar(80, 4), 0xDC);
}

TEST_F(VideoTest, ClearLineBlanksOnlyItsRow) {
  WriteAt(1, 24, 7, 0, std::string(80, 'a'));
  WriteAt(1, 25, 7, 0, std::string(80, 'b'));
  ClearLine(25, 15, 1);
  EXPECT_EQ(FakeRowText(25), std::string(80, ' '));
  EXPECT_EQ(FakeAttr(80, 25), 0x1F);
  EXPECT_EQ(FakeRowText(24), std::string(80, 'a'));
}

TEST_F(VideoTest, RetraceWaitGivesTheSameCells) {
  DrawPanel(10, 5, 40, 12, 14, 1, true);
  std::string plain;
  for (int row = 1; row <= 25; ++row) plain += FakeRowText(row);
  FakeReset();
  // The flag has no effect on output, so both runs must give identical screens.
  RetraceWait = 1;
  DrawPanel(10, 5, 40, 12, 14, 1, true);
  RetraceWait = 0;
  std::string slow;
  for (int row = 1; row <= 25; ++row) slow += FakeRowText(row);
  EXPECT_EQ(plain, slow);
}

TEST_F(VideoTest, MonochromeDisplayGivesSegmentB000) {
  FakeSetMonochrome(true);
  DetectVideo();
  EXPECT_EQ(VideoSegment, MonochromeSegment);
}

}  // namespace
