#include "shell/program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "look/colours.h"
#include "look/settings.h"
#include "menu/menu.h"
#include "platform/fake_platform.h"
#include "platform/type_ahead.h"
#include "platform/video_memory.h"
#include "screen/key_codes.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReset();
    Settings = DefaultSettings();
  }
  void TearDown() override { Settings = DefaultSettings(); }

  // Runs the program as "porthaul <arguments>" until it ends.
  FakeProgramEnd Run(const std::vector<std::string>& arguments) {
    FakeSetArguments(arguments);
    std::vector<std::string> words = {"porthaul"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return RunUntilEnd([&] { RunPorthaul(static_cast<int>(words.size()), argv.data()); });
  }

  void Start(const std::vector<std::string>& arguments) {
    FakeSetArguments(arguments);
    char name[] = "porthaul";
    char* argv[] = {name, nullptr};
    StartProgram(1, argv);
  }
};

// The keystrokes waiting in the type-ahead buffer, as (character, scan code).
std::vector<std::pair<int, int>> WaitingKeys() {
  std::vector<std::pair<int, int>> keys;
  uint16_t head = ReadBiosWord(TypeAheadHeadOffset);
  uint16_t tail = ReadBiosWord(TypeAheadTailOffset);
  for (int guard = 0; head != tail && guard < 16; ++guard) {
    keys.push_back({BiosDataArea[head], BiosDataArea[head + 1]});
    head = head + 2 > TypeAheadLastSlot ? TypeAheadFirstSlot : head + 2;
  }
  return keys;
}

// ---- StuffKey

TEST_F(ProgramTest, StuffKeyStoresAtTheTailAndWrapsAfterTheLastSlot) {
  struct Case {
    uint16_t Tail;
    uint16_t NewTail;
  };
  for (Case c : {Case{30, 32}, Case{58, 60}, Case{60, 30}}) {
    ResetTypeAhead();
    WriteBiosWord(TypeAheadTailOffset, c.Tail);
    StuffKey('k');
    EXPECT_EQ(BiosDataArea[c.Tail], 'k') << "tail " << c.Tail;
    EXPECT_EQ(BiosDataArea[c.Tail + 1], 1) << "tail " << c.Tail;
    EXPECT_EQ(ReadBiosWord(TypeAheadTailOffset), c.NewTail) << "tail " << c.Tail;
    EXPECT_EQ(ReadBiosWord(TypeAheadHeadOffset), TypeAheadFirstSlot) << "the head is never touched";
  }
}

TEST_F(ProgramTest, StuffedKeysAreReadBackInOrderAsPlainCharacters) {
  for (char c : std::string("aZ\r")) StuffKey(static_cast<uint8_t>(c));
  FakeQueueText("x");  // typed later
  EXPECT_EQ(ReadKeyCode(), 'a');
  EXPECT_EQ(ReadKeyCode(), 'Z');
  EXPECT_EQ(ReadKeyCode(), KeyEnter);
  EXPECT_EQ(ReadKeyCode(), 'x');
}

// ---- BuildMenuText

TEST_F(ProgramTest, MenuTextOfTheDefaultSettings) {
  BuildMenuText();
  const char* expected[22] = {"|Upload",    " Zmodem ",    " Ymodem ",    " Xmodem ",     " Jmodem ",
                              " Kmodem ",   "|Download",   " Zmodem ",    " Ymodem ",     " Xmodem ",
                              " Jmodem ",   " Kmodem ",    "|Configure",  " Uploads   ", " Downloads ",
                              " Other     ", "|Information", "|System",   " Shell   ",    " Command ",
                              "|Quit",      "||"};
  for (int i = 0; i < 22; ++i) {
    EXPECT_EQ(MenuText[i].Text(), expected[i]) << "entry " << i + 1;
    for (int k = MenuText[i].Length; k < 20; ++k)
      ASSERT_EQ(MenuText[i].Chars[k], ' ') << "entry " << i + 1 << " position " << k + 1;
  }
}

TEST_F(ProgramTest, MenuTextFromChangedProtocolNames) {
  struct Case {
    const char* Name;
    const char* Entry;
  };
  const Case cases[] = {{"Fives", " Fives  "}, {"", "        "}, {"Sevenly", " Sevenly "},
                        {"Six123", " Six123 "}};
  for (const Case& c : cases) {
    // A longer earlier value leaves characters after the length byte; they
    // must not show.
    Settings.UploadProtocols[0].Name.Assign("Longest");
    Settings.UploadProtocols[0].Name.Assign(c.Name);
    Settings.DownloadProtocols[2].Name.Assign(c.Name);
    BuildMenuText();
    EXPECT_EQ(MenuText[3].Text(), c.Entry) << "name \"" << c.Name << "\"";
    EXPECT_EQ(MenuText[11].Text(), c.Entry) << "name \"" << c.Name << "\"";
  }
}

// ---- Start-up

TEST_F(ProgramTest, StartUpStuffsTheArgumentAndSoundsTheRisingSweep) {
  FakeSetMousePresent(true);
  Start({"DZ"});
  EXPECT_EQ(WaitingKeys(), (std::vector<std::pair<int, int>>{{'D', 1}, {'Z', 1}}));
  ASSERT_EQ(FakeTones().size(), 168u);
  EXPECT_EQ(FakeTones().front().Hertz, 1000u);
  EXPECT_EQ(MouseSensitivity, 4);
  EXPECT_EQ(ColourTable[ColourPanel], 1);
  EXPECT_EQ(Settings.MonochromeDisplay.Text(), "N");
}

TEST_F(ProgramTest, StartUpWithoutArgumentStuffsNothing) {
  Start({});
  EXPECT_TRUE(TypeAheadEmpty());
  EXPECT_EQ(FakeTones().size(), 168u);
}

TEST_F(ProgramTest, ArgumentOf20CharactersStuffsItsFirst15) {
  Start({"ABCDEFGHIJKLMNOPQRST"});
  std::vector<std::pair<int, int>> keys = WaitingKeys();
  ASSERT_EQ(keys.size(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(keys[i], (std::pair<int, int>{'A' + i, 1}));
  EXPECT_EQ(KeyArgument.Text(), "ABCDEFGHIJKLMNO");
}

TEST_F(ProgramTest, StartUpClampsADamagedBlock) {
  Settings.UploadProtocols[0].Name.Length = 200;
  Settings.ZmodemUploadCommand.Length = 71;
  Start({});
  EXPECT_EQ(Settings.UploadProtocols[0].Name.Length, 7);
  EXPECT_EQ(Settings.ZmodemUploadCommand.Length, 70);
  EXPECT_EQ(MenuText[3].Length, 9);
}

TEST_F(ProgramTest, ArgumentKeysDriveTheMenu) {
  Start({"DZ"});
  uint8_t top = 1, sub = 0;
  RunMenu(MenuText, top, sub);
  EXPECT_EQ(top, 2);
  EXPECT_EQ(sub, 1);
}

// ---- The main loop's screen

TEST_F(ProgramTest, EveryPassDrawsTheDesktopExactly) {
  Start({});
  ClearScreen();  // as after console output
  FakeQueueKey(KeyEscape);
  MainLoopPass();
  EXPECT_TRUE(FakeInFullScreen());
  EXPECT_EQ(LookOfCursor(HardwareCursor), CursorLook::Hidden);
  uint8_t line = AttributeOf(ColourTable[ColourBorder], 0);
  for (int col = 1; col <= 80; ++col) {
    ASSERT_EQ(FakeChar(col, 4), 220) << col;
    ASSERT_EQ(FakeAttr(col, 4), line) << col;
    ASSERT_EQ(FakeChar(col, 24), 223) << col;
    ASSERT_EQ(FakeAttr(col, 24), line) << col;
  }
  for (int row = 5; row <= 23; ++row) {
    for (int col : {1, 80}) {
      ASSERT_EQ(FakeChar(col, row), 219) << col << "," << row;
      ASSERT_EQ(FakeAttr(col, row), line) << col << "," << row;
    }
    for (int col = 2; col <= 79; ++col) {
      ASSERT_EQ(FakeChar(col, row), 176) << col << "," << row;
      ASSERT_EQ(FakeAttr(col, row), 0x07) << col << "," << row;
    }
  }
  EXPECT_EQ(FakeText(7, 72, 25), TitleBanner);
  EXPECT_EQ(FakeText(7, 12, 2), "Upload");
  EXPECT_EQ(FakeChar(1, 1), 201);
}

TEST_F(ProgramTest, EscStartsTheNextPassAgainOnUpload) {
  Start({});
  FakeQueueExtended(ScanRight);
  FakeQueueKey(KeyEscape);
  FakeProgramEnd end = RunUntilEnd([] {
    for (;;) MainLoopPass();
  });
  EXPECT_TRUE(end.EndOfInput);  // the second pass waits for a key
  EXPECT_EQ(FakeAttr(7, 2), AttributeOf(ColourTable[ColourHighlight], ColourTable[ColourHighlightBack]));
  EXPECT_EQ(FakeAttr(19, 2), AttributeOf(ColourTable[ColourText], ColourTable[ColourPanel]));
}

// ---- Command line and exit

TEST_F(ProgramTest, QuitEndsWithStatus0ACleanScreenAndTheExitKeystroke) {
  FakeProgramEnd end = Run({"QU"});  // the U after Q is flushed
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_FALSE(end.RuntimeError);
  EXPECT_FALSE(end.EndOfInput);
  EXPECT_EQ(LookOfCursor(HardwareCursor), CursorLook::Underline);
  EXPECT_FALSE(FakeInFullScreen());
  for (int row = 1; row <= 25; ++row) ASSERT_EQ(FakeRowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(WaitingKeys(), (std::vector<std::pair<int, int>>{{0, 1}}));
  ASSERT_EQ(FakeTones().size(), 168u + 175u);
  EXPECT_EQ(FakeTones()[168].Hertz, 3200u);
}

TEST_F(ProgramTest, ATransferThatRanEndsThroughTheExitSequence) {
  Settings.SoundAlarm.Assign("N");  // no alarm: the run ends right after the driver
  FakeProgramEnd end = Run({"DZ"});   // Download, Zmodem: its template has no caret
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_FALSE(end.EndOfInput);
  ASSERT_EQ(FakeChildRuns().size(), 1u);
  EXPECT_EQ(WaitingKeys(), (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(FakeTones().back().Hertz, 0u);  // the falling sweep has ended
}

TEST_F(ProgramTest, WhistlesOffSilenceStartAndExit) {
  Settings.WindowWhistles.Assign("N");
  EXPECT_EQ(Run({"q"}).ExitCode, 0);
  EXPECT_TRUE(FakeTones().empty());
}

TEST_F(ProgramTest, InformationFromTheArgumentThenQuit) {
  FakeSetDrives({{'C', "/", 1000, 500}});
  FakeProgramEnd end = Run({"iq"});
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_FALSE(end.EndOfInput);
}

TEST_F(ProgramTest, VersionAndHelpPrintAndLeaveBeforeTheTerminalIsTouched) {
  struct Case {
    const char* Argument;
    const char* Starts;
  };
  for (Case c : {Case{"--version", "Porthaul 6.0\n"}, Case{"--help", "Porthaul 6.0: "}}) {
    FakeReset();
    testing::internal::CaptureStdout();
    FakeProgramEnd end = Run({c.Argument});
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(end.ExitCode, -1) << "RunPorthaul returns";
    EXPECT_EQ(printed.rfind(c.Starts, 0), 0u) << printed;
    EXPECT_TRUE(FakeTones().empty()) << c.Argument;
    EXPECT_EQ(FakeRowText(1), std::string(80, ' ')) << c.Argument;
  }
}

TEST_F(ProgramTest, HelpNamesTheKeystrokeArgument) {
  testing::internal::CaptureStdout();
  Run({"--help"});
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("porthaul UZ"), std::string::npos) << printed;
}

TEST_F(ProgramTest, AnythingElseIsKeystrokes) {
  // "--verso" is no option: its letters go to the menu, the S opens System
  // and the O matches nothing there; then the script runs out.
  FakeProgramEnd end = Run({"--verso"});
  EXPECT_TRUE(end.EndOfInput);
  EXPECT_EQ(FakeText(61, 66, 2), "System");
}

}  // namespace
