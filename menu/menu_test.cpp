#include "menu/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "look/colours.h"
#include "look/settings.h"
#include "platform/fake_platform.h"
#include "platform/video_memory.h"
#include "screen/key_codes.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

// Key names of the tables: letters are typed as they are.
constexpr int Right = 1000 + ScanRight, Left = 1000 + ScanLeft, Up = 1000 + ScanUp, Down = 1000 + ScanDown,
              Enter = KeyEnter, Esc = KeyEscape;

// The program's menu text, as start-up builds it from the Settings: the
// fixed items and the protocol names padded to 6 between blanks.
BoundedString<20> TestMenuText[22];

void BuildTestMenuText() {
  const char* const fixed[22] = {
      "|Upload",    " Zmodem ",    " Ymodem ",    nullptr,       nullptr,        nullptr,
      "|Download",  " Zmodem ",    " Ymodem ",    nullptr,       nullptr,        nullptr,
      "|Configure", " Uploads   ", " Downloads ", " Other     ", "|Information", "|System",
      " Shell   ",  " Command ",   "|Quit",       "||"};
  for (int entry = 0; entry < 22; ++entry)
    if (fixed[entry] != nullptr) TestMenuText[entry].Assign(fixed[entry]);
  for (int i = 0; i < 3; ++i) {
    TestMenuText[3 + i].Assign(" " + PadRight(Settings.UploadProtocols[i].Name.Text(), 6, ' ') + " ");
    TestMenuText[9 + i].Assign(" " + PadRight(Settings.DownloadProtocols[i].Name.Text(), 6, ' ') + " ");
  }
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    Settings = DefaultSettings();
    FakeSetDrives({{'C', "/", 2000000, 1000000}});
    DetectVideo();
    StartWindows();
    SetColours();
    BuildTestMenuText();
    // A shaded background, so that a restored screen can be told apart.
    FillPattern(1, 4, 80, 24, 7, 0, static_cast<char>(176));
  }
  void TearDown() override {
    CloseWindow(false);
    Settings = DefaultSettings();
  }

  void Queue(const std::vector<int>& keys) {
    for (int key : keys) {
      if (key >= 1000) FakeQueueExtended(static_cast<uint8_t>(key - 1000), 1);
      else FakeQueueKey(static_cast<uint8_t>(key), 0, 1);
    }
  }

  // Runs the menu on the given keys; returns (top, sub).
  std::pair<int, int> Choose(const std::vector<int>& keys) {
    Queue(keys);
    MenuChoice choice = RunMenu(TestMenuText, 1);
    return {choice.Top, choice.Sub};
  }

  uint8_t Colour(int fg, int bg) { return AttributeOf(ColourTable[fg], ColourTable[bg]); }
};

std::string Describe(const std::vector<int>& keys) {
  std::string text;
  for (int key : keys)
    text += (key >= 1000 ? "scan" + std::to_string(key - 1000) : std::to_string(key)) + " ";
  return text;
}

// ---- The key table

struct ChoiceCase {
  std::vector<int> Keys;
  int Top;
  int Sub;  // -1: not checked (an item without sub-items)
};

TEST_F(MenuTest, KeysChooseItems) {
  const ChoiceCase cases[] = {
      // Letters, folded.
      {{'u', 'x'}, 1, 3},
      {{'U', 'X'}, 1, 3},
      {{'d', 'k'}, 2, 5},
      {{'C', 'o'}, 3, 3},
      {{'s', 'c'}, 5, 2},
      {{'Q'}, 6, -1},
      {{'q'}, 6, -1},
      // Cursor keys and Enter.
      {{Enter, Enter}, 1, 1},
      {{Down, Enter}, 1, 1},
      {{Down, Down, Enter}, 1, 2},
      {{Down, Up, Enter}, 1, 5},                            // Up on 1 goes to the last
      {{Down, Down, Down, Down, Down, Down, Enter}, 1, 1},  // Down on the last goes to 1
      {{Right, Enter, Enter}, 2, 1},
      {{Left, Enter}, 6, 0},                                             // Left on 1 goes to the last
      {{Right, Right, Right, Right, Right, Right, Enter, Enter}, 1, 1},  // Right on 6 goes to 1
      {{Up, Enter, Enter}, 1, 1},                                        // Up in bar mode does nothing
      {{Left, Down, Enter}, 6, 0},                                       // Down on Quit does nothing
      // Drop-down mode carries across.
      {{Down, Right, Down, Enter}, 2, 2},
      {{Down, Left, Left, Enter}, 5, 1},   // through Quit to System's box
      {{'S', Right, Right, Enter}, 1, 1},  // System, Quit, then Upload's box
      {{'S', Right, Enter}, 6, 0},
      // Esc and the right button leave.
      {{Esc}, 0, 0},
      {{Down, Down, Esc}, 0, 0},
      {{MouseRightButton}, 0, 0},
      // Mouse codes act as their keys.
      {{MouseDown, MouseDown, MouseLeftButton}, 1, 2},
      {{MouseRight, MouseDown, MouseLeftButton}, 2, 1},
      {{MouseLeftButton, MouseUp, MouseLeftButton}, 1, 5},
      {{MouseLeft, MouseLeftButton}, 6, 0},
      // Codes outside the table and letters without a match are ignored.
      {{'#', '7', 1000 + ScanInsert, 'Z', 'v', Enter, 'Z'}, 1, 1},
      {{Down, 'Q', 'D', Esc}, 0, 0},  // Q and D match only top items
      // Information is shown inside the menu, never returned.
      {{'I', Esc}, 0, 0},
      {{'i', 'q'}, 6, -1},
      {{Right, Right, Right, Down, Down, Enter, Esc}, 0, 0},
      {{Right, Right, Right, Enter, Right, Enter}, 5, 1},
      {{'I', Left, Enter}, 3, 1},
      {{'I', 'U', Enter}, 1, 1},
  };
  for (const ChoiceCase& c : cases) {
    FakeReset();
    std::pair<int, int> got = Choose(c.Keys);
    EXPECT_EQ(got.first, c.Top) << Describe(c.Keys);
    if (c.Sub >= 0) {
      EXPECT_EQ(got.second, c.Sub) << Describe(c.Keys);
    }
    EXPECT_EQ(FakePendingScriptEvents(), 0u) << "keys left over: " << Describe(c.Keys);
    CloseWindow(false);
  }
}

TEST_F(MenuTest, TwoSubItemsWithOneHotLetterChooseTheFirst) {
  Settings.UploadProtocols[0].Name.Assign("Yak");
  BuildTestMenuText();
  EXPECT_EQ(Choose({'U', 'Y'}), (std::pair<int, int>{1, 2}));
}

TEST_F(MenuTest, TextWithoutCapitalHasItsLastCharacterAsHotLetter) {
  Settings.UploadProtocols[0].Name.Assign("xyz");     // " xyz    ": the hot letter is a blank
  Settings.UploadProtocols[1].Name.Assign("abcdeW");  // " abcdeW ": W is before the last
  BuildTestMenuText();
  EXPECT_EQ(Choose({'U', 'X', 'W'}), (std::pair<int, int>{1, 4}));
  // Sub-item 3 plain: its last character, a blank, stands in entry 6.
  EXPECT_EQ(FakeChar(5 + 8, 6), ' ');
  EXPECT_EQ(FakeAttr(5 + 8, 6), Colour(6, 8));
  EXPECT_EQ(FakeAttr(5 + 2, 6), Colour(7, 8));
}

// ---- Drawing

TEST_F(MenuTest, BarFrameTitlesAndHotLetters) {
  Choose({Esc});
  EXPECT_EQ(FakeChar(1, 1), 201);
  EXPECT_EQ(FakeChar(80, 1), 187);
  EXPECT_EQ(FakeChar(1, 2), 186);
  EXPECT_EQ(FakeChar(80, 2), 186);
  EXPECT_EQ(FakeChar(1, 3), 200);
  EXPECT_EQ(FakeChar(80, 3), 188);
  EXPECT_EQ(FakeAttr(40, 1), Colour(3, 8));
  EXPECT_EQ(FakeRowText(2), std::string("\xBA") + "     Upload     Download     Configure     Information" +
                                "     System     Quit    " + "\xBA");
  struct Title {
    int Column;
    const char* Text;
  };
  for (Title t : {Title{18, "Download"}, Title{31, "Configure"}, Title{45, "Information"},
                  Title{61, "System"}, Title{72, "Quit"}}) {
    EXPECT_EQ(FakeAttr(t.Column, 2), Colour(6, 8)) << t.Text;
    EXPECT_EQ(FakeAttr(t.Column + 1, 2), Colour(7, 8)) << t.Text;
  }
  for (int col = 7; col <= 12; ++col) EXPECT_EQ(FakeAttr(col, 2), Colour(4, 5)) << col;
}

struct BoxCase {
  std::vector<int> Keys;
  int Left, Right, Bottom;
  std::string FirstItem;
};

TEST_F(MenuTest, BoxesStandAtTheirColumnsAndStayDrawnAfterEsc) {
  const BoxCase cases[] = {
      {{'U', Esc}, 4, 15, 9, " Zmodem "},
      {{'D', Esc}, 16, 27, 9, " Zmodem "},
      {{'C', Esc}, 28, 42, 7, " Uploads   "},
      {{'S', Esc}, 58, 70, 6, " Shell   "},
  };
  for (const BoxCase& c : cases) {
    SetUp();
    EXPECT_EQ(Choose(c.Keys), (std::pair<int, int>{0, 0}));
    std::string at = Describe(c.Keys);
    EXPECT_EQ(OpenWindowCount, 0) << at;
    EXPECT_EQ(FakeChar(c.Left, 3), 203) << at;
    EXPECT_EQ(FakeChar(c.Right, 3), 203) << at;
    EXPECT_EQ(FakeAttr(c.Right, 3), Colour(3, 8)) << at;
    EXPECT_EQ(FakeChar(c.Left, 4), 186) << at;
    EXPECT_EQ(FakeChar(c.Right, 4), 186) << at;
    EXPECT_EQ(FakeChar(c.Left, c.Bottom), 200) << at;
    EXPECT_EQ(FakeChar(c.Right, c.Bottom), 188) << at;
    EXPECT_EQ(FakeChar(c.Right + 1, 4), 176) << at << ": nothing right of the box";
    EXPECT_EQ(FakeAttr(c.Left - 1, c.Bottom + 1), 0) << at << ": shadow";
    EXPECT_EQ(FakeAttr(c.Right - 1, c.Bottom + 1), 0) << at << ": shadow";
    // Sub-item 1 highlighted: pointers in entry 2, text in entry 4, on entry 5.
    int last = c.Left + 2 + static_cast<int>(c.FirstItem.size());
    EXPECT_EQ(FakeText(c.Left + 1, last, 4), "\x10" + c.FirstItem + "\x11") << at;
    EXPECT_EQ(FakeAttr(c.Left + 1, 4), Colour(2, 5)) << at;
    EXPECT_EQ(FakeAttr(c.Left + 2, 4), Colour(4, 5)) << at;
    EXPECT_EQ(FakeAttr(last, 4), Colour(2, 5)) << at;
    CloseWindow(false);
  }
}

TEST_F(MenuTest, PlainSubItemsShowTheirHotLetter) {
  Choose({'U', Esc});
  EXPECT_EQ(FakeText(5, 14, 5), "  Ymodem  ");
  EXPECT_EQ(FakeAttr(5, 5), Colour(7, 8));
  EXPECT_EQ(FakeAttr(7, 5), Colour(6, 8));
  EXPECT_EQ(FakeAttr(8, 5), Colour(7, 8));
  EXPECT_EQ(FakeText(5, 14, 8), "  Kmodem  ");
}

TEST_F(MenuTest, ALongerProtocolNameWidensTheBox) {
  Settings.UploadProtocols[1].Name.Assign("Sevenly");
  BuildTestMenuText();
  Choose({'U', Esc});
  EXPECT_EQ(FakeChar(16, 3), 203);
  EXPECT_EQ(FakeChar(16, 9), 188);
  EXPECT_EQ(FakeText(6, 14, 7), " Sevenly ");
}

TEST_F(MenuTest, MovingAcrossRestoresTheScreenUnderTheOldBox) {
  Choose({'U', Right, Esc});
  EXPECT_EQ(FakeChar(5, 5), 176);
  EXPECT_EQ(FakeChar(3, 6), 176);  // the old shadow
  EXPECT_EQ(FakeChar(16, 3), 203);
  EXPECT_EQ(FakeAttr(18, 2), Colour(4, 5));  // Download highlighted
  EXPECT_EQ(FakeAttr(7, 2), Colour(6, 8));   // Upload plain again
}

TEST_F(MenuTest, EveryCallStartsInBarModeOnTheCallersItem) {
  Choose({'U', Down, Esc});
  Queue({Enter, Enter});
  MenuChoice choice = RunMenu(TestMenuText, 2);
  EXPECT_EQ(choice.Top, 2);
  EXPECT_EQ(choice.Sub, 1);  // no remembered sub-item
}

TEST_F(MenuTest, InformationWindowClosesWhenAnotherBoxOpens) {
  Choose({'I', 'U', Esc});
  EXPECT_EQ(FakeChar(50, 6), 176);  // the Information window is gone
  EXPECT_EQ(FakeChar(4, 3), 203);
}

}  // namespace
