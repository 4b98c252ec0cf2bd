/*
 * Checks the look module against the fake platform: which set SetColours picks and how it fills an
 * empty answer, the exact tone series of each sweep, and row 25 for every help mode, column by
 * column. Each test starts from a reset fake and default settings and restores the defaults
 * afterwards, so the global Settings never carry over between tests. Tests that draw call
 * SetColours first, because their expected attributes are read from ColourTable.
 */
#include "look/colours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "look/settings.h"
#include "platform/fake_platform.h"
#include "screen/video.h"

namespace {

class ColoursTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    Settings = DefaultSettings();
  }
  void TearDown() override { Settings = DefaultSettings(); }
};

// ---- SetColours

struct ColourCase {
  const char* Answer;    // MonochromeDisplay before
  bool Monochrome;       // the display found at start-up
  const char* After;     // MonochromeDisplay after
  std::vector<int> Set;  // entries 1 to 8
};

// Entries 1 to 8 of the two sets in look/colours.cpp, with entry 0 left out.
const std::vector<int> ColourSetValues = {4, 14, 14, 15, 4, 11, 15, 1};
const std::vector<int> MonochromeSetValues = {7, 7, 0, 7, 0, 0, 0, 7};

TEST_F(ColoursTest, SetColoursFollowsTheAnswerAndTheDisplay) {
  const ColourCase cases[] = {
      {"", false, "N", ColourSetValues},      {"", true, "Y", MonochromeSetValues},
      {"Y", false, "Y", MonochromeSetValues}, {"N", true, "N", ColourSetValues},
      {"X", false, "X", MonochromeSetValues},  // any other value: monochrome
  };
  for (const ColourCase& c : cases) {
    // DetectVideo runs after the fake's display is set, so an empty answer is filled from this
    // case's display, not the previous case's.
    FakeSetMonochrome(c.Monochrome);
    DetectVideo();
    Settings.MonochromeDisplay.Assign(c.Answer);
    SetColours();
    // Entries 1 to 8 only; entry 0 is never set.
    std::vector<int> got(ColourTable + 1, ColourTable + 9);
    EXPECT_EQ(got, c.Set) << "answer \"" << c.Answer << "\", monochrome " << c.Monochrome;
    EXPECT_EQ(Settings.MonochromeDisplay.Text(), c.After) << "answer \"" << c.Answer << "\"";
  }
}

// ---- Whistle

std::vector<unsigned> TonesHeard() {
  std::vector<unsigned> tones;
  // A stop of the speaker shows as a tone of 0 Hz, which is why each sweep's event count is one
  // more than its tones.
  for (const FakeToneEvent& event : FakeTones()) tones.push_back(event.Hertz);
  return tones;
}

TEST_F(ColoursTest, RisingSweepSets167TonesFrom1000To3490ThenStops) {
  Whistle(WhistleRising);
  std::vector<unsigned> tones = TonesHeard();
  ASSERT_EQ(tones.size(), 168u);
  // 1000 + 15 * 166 is 3490, the last value below 3500.
  for (size_t i = 0; i < 167; ++i) ASSERT_EQ(tones[i], 1000 + 15 * i) << "step " << i;
  EXPECT_EQ(tones[166], 3490u);
  EXPECT_EQ(tones.back(), 0u);
}

TEST_F(ColoursTest, FallingSweepSets174TonesFrom3200To605ThenStops) {
  Whistle(WhistleFalling);
  std::vector<unsigned> tones = TonesHeard();
  ASSERT_EQ(tones.size(), 175u);
  // 3200 - 15 * 173 is 605; one more step would give 590, which is not above 600.
  for (size_t i = 0; i < 174; ++i) ASSERT_EQ(tones[i], 3200 - 15 * i) << "step " << i;
  EXPECT_EQ(tones[173], 605u);
  EXPECT_EQ(tones.back(), 0u);
}

TEST_F(ColoursTest, OtherKindsOnlyStopTheSpeaker) {
  Whistle(0);
  Whistle(3);
  EXPECT_EQ(TonesHeard(), (std::vector<unsigned>{0, 0}));
}

TEST_F(ColoursTest, WhistlesOffLeaveTheSpeakerAloneAnyOtherValueSweeps) {
  Settings.WindowWhistles.Assign("N");
  Whistle(WhistleRising);
  Whistle(WhistleFalling);
  // Even an unknown kind makes no stop here, since the off check comes before everything else.
  Whistle(7);
  EXPECT_TRUE(FakeTones().empty());
  // Only an exact N silences: a lowercase x gives the full falling sweep, 174 tones and the stop.
  Settings.WindowWhistles.Assign("x");
  Whistle(WhistleFalling);
  EXPECT_EQ(FakeTones().size(), 175u);
}

// ---- ShowKeyHelp

struct HelpPiece {
  int Column;
  std::string Text;
  // The ColourTable entry of the foreground: 3 for key names, 7 for actions; the background is
  // always entry 8.
  int Entry;
};

struct HelpCase {
  int Mode;
  std::vector<HelpPiece> Pieces;
};

const std::string Up = "\x18", DownArrow = "\x19", LeftArrow = "\x1B", RightArrow = "\x1A";
const std::string EnterKey = "\x11\xD9";

// Modes 2 to 5 in order, each listing every piece of the matching table in look/colours.cpp with
// its column and colour entry.
const HelpCase HelpCases[] = {
    {2,
     {{2, Up + "/" + DownArrow + "/PGUP/DN", 3},
      {13, "=Cursor", 7},
      {22, "SPACE", 3},
      {27, "=Tag", 7},
      {33, "DEL", 3},
      {36, "=Untag", 7},
      {44, EnterKey, 3},
      {46, "=Accept", 7},
      {55, "ESC", 3},
      {58, "=Abort", 7},
      {66, "A..Z", 3},
      {70, "=New Drive", 7}}},
    {3,
     {{9, Up + "/" + DownArrow + "/PGUP/DN", 3},
      {20, "=Cursor", 7},
      {31, EnterKey, 3},
      {33, "=Accept", 7},
      {44, "ESC", 3},
      {47, "=Abort", 7},
      {57, "A..Z", 3},
      {61, "=New Drive", 7}}},
    {4,
     {{4, LeftArrow + "/" + RightArrow + "/HOME/END", 3},
      {16, "=Cursor", 7},
      {26, "DEL/BKSP", 3},
      {34, "=Delete", 7},
      {44, "INS", 3},
      {47, "=Insert", 7},
      {57, EnterKey, 3},
      {59, "=Accept", 7},
      {69, "ESC", 3},
      {72, "=Abort", 7}}},
    {5,
     {{4, Up + "/" + DownArrow, 3},
      {7, "=Next", 7},
      {15, "ALT-E", 3},
      {20, "=Erase", 7},
      {29, "DEL", 3},
      {32, "=Delete", 7},
      {42, "INS", 3},
      {45, "=Insert", 7},
      {55, "ESC", 3},
      {58, "=Abort", 7},
      {67, "END", 3},
      {70, "=Accept", 7}}},
};

TEST_F(ColoursTest, KeyHelpModesPlaceEachPieceAtItsColumnAndColour) {
  SetColours();
  for (const HelpCase& c : HelpCases) {
    FakeReset();
    ShowKeyHelp(static_cast<uint8_t>(c.Mode));
    // Indexed by column 1 to 80; index 0 stays unused.
    std::vector<bool> covered(81, false);
    for (const HelpPiece& piece : c.Pieces) {
      int last = piece.Column + static_cast<int>(piece.Text.size()) - 1;
      EXPECT_EQ(FakeText(piece.Column, last, 25), piece.Text)
          << "mode " << c.Mode << " column " << piece.Column;
      for (int col = piece.Column; col <= last; ++col) {
        covered[col] = true;
        EXPECT_EQ(FakeAttr(col, 25), AttributeOf(ColourTable[piece.Entry], ColourTable[ColourPanel]))
            << "mode " << c.Mode << " column " << col;
      }
    }
    // Uncovered blanks, such as those between key names, may carry the frame foreground from the
    // names text, so only the background in the high four bits is compared.
    for (int col = 1; col <= 80; ++col) {
      if (covered[col]) continue;
      EXPECT_EQ(FakeChar(col, 25), ' ') << "mode " << c.Mode << " column " << col;
      EXPECT_EQ(FakeAttr(col, 25) >> 4, ColourTable[ColourPanel]) << "mode " << c.Mode << " column " << col;
    }
  }
}

TEST_F(ColoursTest, TaggingHelpEndsInColumn79) {
  SetColours();
  ShowKeyHelp(HelpTagging);
  // Ten characters starting at column 70 reach column 79, leaving the last column blank.
  EXPECT_EQ(FakeText(70, 79, 25), "=New Drive");
  EXPECT_EQ(FakeChar(80, 25), ' ');
}

TEST_F(ColoursTest, BannerCoversColumns7To72) {
  SetColours();
  ShowKeyHelp(HelpBanner);
  std::string banner = TitleBanner;
  ASSERT_EQ(banner.size(), 66u);
  EXPECT_EQ(banner.substr(0, 14), "Porthaul 6.0  ");
  EXPECT_EQ(FakeText(7, 72, 25), banner);
  // ClearLine leaves six blanks before the banner and eight after it.
  EXPECT_EQ(FakeText(1, 6, 25), "      ");
  EXPECT_EQ(FakeText(73, 80, 25), "        ");
  EXPECT_EQ(FakeAttr(7, 25), AttributeOf(ColourTable[ColourFrame], ColourTable[ColourPanel]));
  // Column 1 keeps the text-on-panel attribute from ClearLine, not the banner's frame colour.
  EXPECT_EQ(FakeAttr(1, 25), AttributeOf(ColourTable[ColourText], ColourTable[ColourPanel]));
}

TEST_F(ColoursTest, ModesOutsideOneToFiveLeaveABlankRowOnEntry8) {
  SetColours();
  for (int mode : {0, 6, 255}) {
    // Drawing a full help line first shows that an unknown mode actually clears the row, not
    // merely that it draws nothing.
    ShowKeyHelp(HelpTagging);
    ShowKeyHelp(static_cast<uint8_t>(mode));
    EXPECT_EQ(FakeRowText(25), std::string(80, ' ')) << "mode " << mode;
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(FakeAttr(col, 25), AttributeOf(ColourTable[ColourText], ColourTable[ColourPanel]))
          << "mode " << mode;
  }
}

}  // namespace
