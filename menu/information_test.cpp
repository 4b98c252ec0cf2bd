/*
 * Tests ShowInformation and DiskFigureText against the fake platform. Each test sets the fake
 * drives, clock and queued keys, shows the window, then reads back the screen's characters and
 * attributes. SetUp resets the fake before rebuilding video, windows, colours and default
 * Settings; TearDown closes the window ShowInformation leaves open. Rows are compared over columns
 * 42-58, from the labels to the right-aligned values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "look/colours.h"
#include "look/settings.h"
#include "menu/information.h"
#include "platform/fake_platform.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

// '\xFA' is character 250, the MiddleDot filler the window writes between labels and values.
std::string Dots(int n) { return std::string(static_cast<size_t>(n), '\xFA'); }

class InformationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset comes first, so no test's drives, clock or keys leak into the next one.
    FakeReset();
    Settings = DefaultSettings();
    DetectVideo();
    StartWindows();
    SetColours();
    // Whole minute, so the clock reads 1:05pm and the first wait lasts 60 s.
    FakeSetClock(1991, 3, 5, 13, 5, 0);
  }
  void TearDown() override {
    // ShowInformation returns with its window still open.
    CloseWindow(false);
    std::error_code ignored;
    // Only the current-drive test changes directory.
    if (!savedDirectory.empty()) std::filesystem::current_path(savedDirectory, ignored);
  }

  // Shows the window, ending the wait with a key after afterMs.
  void ShowFor(int afterMs) {
    // The key arrives afterMs into fake time, so the loop waits at least once before it returns.
    FakeQueueKey('x', 0, afterMs);
    ShowInformation();
  }

  // Two ColourTable indices as the attribute byte that FakeAttr reports.
  uint8_t Colour(int fg, int bg) { return AttributeOf(ColourTable[fg], ColourTable[bg]); }
  std::string Row(int row) { return FakeText(42, 58, row); }

  std::filesystem::path savedDirectory;
};

TEST_F(InformationTest, LayoutWithSixAndNineDigitFigures) {
  FakeSetDrives({{'C', "/", 123456789, 654321}});
  ShowFor(10);
  // "Time" is at 42-45 and dots at 46-49, then the clock padded to 9 from column 50: 3 dots and
  // "1:05pm", so 4 + 7 + 6 = 17 columns.
  EXPECT_EQ(Row(4), "Time" + Dots(7) + "1:05pm");
  EXPECT_EQ(Row(5), "Date" + Dots(5) + "5 Mar 91");
  EXPECT_EQ(Row(6), "Drive" + Dots(10) + "C:");
  EXPECT_EQ(Row(7), "Size" + Dots(4) + "123456789");
  // Used is Size minus Free: 123456789 - 654321 = 122802468.
  EXPECT_EQ(Row(8), "Used" + Dots(4) + "122802468");
  EXPECT_EQ(Row(9), "Free" + Dots(7) + "654321");
  // Colours: the drive and the free space stand out.
  EXPECT_EQ(FakeAttr(42, 9), Colour(7, 8));
  EXPECT_EQ(FakeAttr(50, 9), Colour(7, 8));
  // Free's six digits end on 58, so they start at 59 - 6 = 53 in the colour WriteLine is given for
  // them.
  for (int col = 53; col <= 58; ++col) EXPECT_EQ(FakeAttr(col, 9), Colour(3, 8)) << col;
  EXPECT_EQ(FakeAttr(57, 6), Colour(3, 8));
  EXPECT_EQ(FakeAttr(58, 7), Colour(7, 8));
  EXPECT_EQ(FakeAttr(58, 4), Colour(7, 8));
  // The window hangs from the bar: joints on row 3, frame to row 10.
  EXPECT_EQ(FakeChar(40, 3), 203);
  EXPECT_EQ(FakeChar(60, 3), 203);
  EXPECT_EQ(FakeAttr(60, 3), Colour(3, 8));
  EXPECT_EQ(FakeChar(40, 10), 200);
  EXPECT_EQ(FakeChar(60, 10), 188);
  EXPECT_EQ(FakeChar(41, 4), ' ');
  EXPECT_EQ(FakeChar(59, 4), ' ');
  EXPECT_EQ(FakeAttr(39, 11), 0);  // shadow
}

TEST_F(InformationTest, TenDigitFiguresKeepTheirColumnWithAUnit) {
  FakeSetDrives({{'C', "/", 5000000000, 1234567890}});
  ShowFor(10);
  // 5000000000 / 2^30 is about 4.66, shown as "4.7G"; a 4-character value leaves 9 dots.
  EXPECT_EQ(Row(7), "Size" + Dots(9) + "4.7G");
  EXPECT_EQ(Row(8), "Used" + Dots(9) + "3.5G");
  EXPECT_EQ(Row(9), "Free" + Dots(9) + "1.1G");
}

TEST_F(InformationTest, DiskFigureTexts) {
  struct Case {
    int64_t Bytes;
    const char* Text;
  };
  // 999999999 is the largest value kept as digits; 1073741823, just under 2^30, rounds up to
  // "1.0G"; -1 keeps its sign.
  const Case cases[] = {{0, "0"},
                        {-1, "-1"},
                        {999999999, "999999999"},
                        {1000000000, "954M"},
                        {1073741823, "1.0G"},
                        {999999999999, "931G"},
                        {5000000000, "4.7G"},
                        {3 * (int64_t{1} << 40), "3.0T"},
                        {INT64_MAX, "8.0E"}};
  for (const Case& c : cases) {
    EXPECT_EQ(DiskFigureText(c.Bytes), c.Text) << c.Bytes;
    EXPECT_LE(DiskFigureText(c.Bytes).size(), 9u) << c.Bytes;
  }
}

TEST_F(InformationTest, TheCurrentDriveIsTheFileSystemHoldingTheCurrentDirectory) {
  std::filesystem::path temporary = std::filesystem::temp_directory_path();
  savedDirectory = std::filesystem::current_path();
  // The fake maps drive E to this directory, so moving into it makes E current.
  std::filesystem::current_path(temporary);
  FakeSetDrives({{'C', "/", 100, 50}, {'E', temporary.string(), 900, 300}});
  ShowFor(10);
  EXPECT_EQ(Row(6), "Drive" + Dots(10) + "E:");
  EXPECT_EQ(Row(7), "Size" + Dots(10) + "900");
  // Used = 900 - 300 = 600.
  EXPECT_EQ(Row(8), "Used" + Dots(10) + "600");
}

TEST_F(InformationTest, AKeyAlreadyWaitingLeavesTheClockUnwritten) {
  FakeSetDrives({{'C', "/", 100, 50}});
  // A key already queued means the loop never runs, so the clock is never written.
  FakeQueueKey('q');
  ShowInformation();
  // Dots fill 46-57 and column 58 stays blank.
  EXPECT_EQ(Row(4), "Time" + Dots(12) + " ");
  EXPECT_EQ(Row(5), "Date" + Dots(12) + " ");
  EXPECT_EQ(FakeKeysTaken(), 0);
}

// The window sleeps until the shown minute changes: 10 s to 1:06, then
// whole minutes.
TEST_F(InformationTest, TheClockWakesOnlyWhenTheShownMinuteChanges) {
  // At :50 the first wait is (60 - 50) * 1000 = 10000 ms.
  FakeSetClock(1991, 3, 5, 13, 5, 50);
  ShowFor(140000);
  // Wake-ups at 10 s (1:06), 70 s (1:07) and 130 s (1:08); the key at 140 s ends the next 60 s
  // wait, so 1:08pm is the last time shown.
  EXPECT_EQ(Row(4), "Time" + Dots(7) + "1:08pm");
  EXPECT_GE(FakeNowMilliseconds(), 140000);
  EXPECT_EQ(FakeLongestWaitMilliseconds(), 60000);
}

TEST_F(InformationTest, ReturnsWithTheWindowOpenTheKeyUnreadAndRetraceWaitCleared) {
  ShowFor(3000);
  // The window stays open for the caller.
  EXPECT_EQ(OpenWindowCount, 1);
  EXPECT_EQ(FakeKeysTaken(), 0);
  // RetraceWait is set to 1 while the window is shown and back to 0 on return.
  EXPECT_EQ(RetraceWait, 0);
}

TEST_F(InformationTest, MouseEventsDoNotEndTheWait) {
  FakeSetMousePresent(true);
  FakeQueueMouse(1, 0, 0, 100);
  FakeQueueMouse(0, 0, 5, 100);
  FakeQueueKey('x', 0, 3000);
  ShowInformation();
  // The delays add up, 100 + 100 + 3000; the mouse reports did not end the wait.
  EXPECT_GE(FakeNowMilliseconds(), 3200);
  // The reports are taken and dropped.
  EXPECT_FALSE(MouseReportPending());  // dropped: a report is no key
  EXPECT_EQ(FakeKeysTaken(), 0);
}

}  // namespace
