/*
 * Unit tests of the program's spine against the fake platform: StuffKey's slot arithmetic in the
 * type-ahead buffer, the 22 MenuText entries, start-up's stuffing of argument 1 with clamping and
 * the sweep, the desktop one MainLoopPass draws, and RunPorthaul's command-line table. Each test
 * starts from FakeReset and default Settings. Whole runs go through RunUntilEnd, whose
 * FakeProgramEnd tells how the run stopped. A run that stops because the queued keys ran out shows
 * EndOfInput rather than an exit code.
 */
#include "shell/program.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  // Settings is global, so it is reset here as well as in TearDown; one test's edits must not
  // reach the next.
  void SetUp() override {
    FakeReset();
    Settings = DefaultSettings();
  }
  void TearDown() override { Settings = DefaultSettings(); }

  // Runs the program as "porthaul <arguments>" until it ends; what
  // RunPorthaul returned, when it did, is in RunPorthaulStatus.
  FakeProgramEnd Run(const std::vector<std::string>& arguments) {
    // The words go both to the fake platform and, behind the program name, into argv.
    FakeSetArguments(arguments);
    std::vector<std::string> words = {"porthaul"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the buffers of words, so words must outlive the call; it does, since
    // RunUntilEnd runs the lambda before Run returns.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    // A null entry closes argv, as the real entry point receives it.
    argv.push_back(nullptr);
    // -1 means RunPorthaul never returned, as when the run ends through QuitProgram or at the end
    // of the queued input.
    RunPorthaulStatus = -1;
    return RunUntilEnd([&] { RunPorthaulStatus = RunPorthaul(static_cast<int>(words.size()), argv.data()); });
  }

  // Only the program name goes into argv, yet the start-up tests expect argument 1 stuffed, so
  // start-up reads the argument given to FakeSetArguments.
  void Start(const std::vector<std::string>& arguments) {
    FakeSetArguments(arguments);
    char name[] = "porthaul";
    char* argv[] = {name, nullptr};
    StartProgram(1, argv);
  }

  int RunPorthaulStatus = -1;
};

// The keystrokes waiting in the type-ahead buffer, as (character, scan code).
std::vector<std::pair<int, int>> WaitingKeys() {
  std::vector<std::pair<int, int>> keys;
  uint16_t head = ReadBiosWord(TypeAheadHeadOffset);
  uint16_t tail = ReadBiosWord(TypeAheadTailOffset);
  // The guard of 16 rounds keeps a damaged head or tail from looping forever.
  for (int guard = 0; head != tail && guard < 16; ++guard) {
    keys.push_back({BiosDataArea[head], BiosDataArea[head + 1]});
    // A slot is two bytes. Past the last slot the head wraps to the first; with the slots the
    // StuffKey test uses, head 60 goes to 30.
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
  // Tail 30 moves to 32 and 58 to 60, while tail 60 is the last slot and wraps to 30.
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
  // The carriage return is read back as KeyEnter.
  for (char c : std::string("aZ\r")) StuffKey(static_cast<uint8_t>(c));
  // Typed text queued after stuffing is read only once the stuffed keys are used up.
  FakeQueueText("x");  // typed later
  EXPECT_EQ(ReadKeyCode(), 'a');
  EXPECT_EQ(ReadKeyCode(), 'Z');
  EXPECT_EQ(ReadKeyCode(), KeyEnter);
  EXPECT_EQ(ReadKeyCode(), 'x');
}

// ---- BuildMenuText

TEST_F(ProgramTest, MenuTextOfTheDefaultSettings) {
  BuildMenuText();
  // Each top item starts with "|", each sub entry starts with a space and is padded, and "||" ends
  // the list.
  const char* expected[22] = {
      "|Upload",    " Zmodem ",    " Ymodem ",    " Xmodem ",    " Jmodem ",     " Kmodem ",
      "|Download",  " Zmodem ",    " Ymodem ",    " Xmodem ",    " Jmodem ",     " Kmodem ",
      "|Configure", " Uploads   ", " Downloads ", " Other     ", "|Information", "|System",
      " Shell   ",  " Command ",   "|Quit",       "||"};
  for (int i = 0; i < 22; ++i) {
    EXPECT_EQ(MenuText[i].Text(), expected[i]) << "entry " << i + 1;
    // Every character past Length up to the capacity of 20 must be a space.
    for (int k = MenuText[i].Length; k < 20; ++k)
      ASSERT_EQ(MenuText[i].Chars[k], ' ') << "entry " << i + 1 << " position " << k + 1;
  }
}

TEST_F(ProgramTest, MenuTextFromChangedProtocolNames) {
  struct Case {
    const char* Name;
    const char* Entry;
  };
  // An entry is a space, the name, then spaces to at least 8 characters: "Fives" (5) gives 8, ""
  // gives 8 spaces, and "Sevenly" (7) gives 9.
  const Case cases[] = {
      {"Fives", " Fives  "}, {"", "        "}, {"Sevenly", " Sevenly "}, {"Six123", " Six123 "}};
  for (const Case& c : cases) {
    // A longer earlier value leaves characters after the length byte; they
    // must not show.
    Settings.UploadProtocols[0].Name.Assign("Longest");
    Settings.UploadProtocols[0].Name.Assign(c.Name);
    Settings.DownloadProtocols[2].Name.Assign(c.Name);
    BuildMenuText();
    // UploadProtocols[0] feeds entry 3 and DownloadProtocols[2] feeds entry 11; the Zmodem and
    // Ymodem entries are fixed text.
    EXPECT_EQ(MenuText[3].Text(), c.Entry) << "name \"" << c.Name << "\"";
    EXPECT_EQ(MenuText[11].Text(), c.Entry) << "name \"" << c.Name << "\"";
  }
}

// ---- Start-up

TEST_F(ProgramTest, StartUpStuffsTheArgumentAndSoundsTheRisingSweep) {
  FakeSetMousePresent(true);
  Start({"DZ"});
  EXPECT_EQ(WaitingKeys(), (std::vector<std::pair<int, int>>{{'D', 1}, {'Z', 1}}));
  // The rising sweep is 168 tones, the first at 1000 Hz.
  ASSERT_EQ(FakeTones().size(), 168u);
  EXPECT_EQ(FakeTones().front().Hertz, 1000u);
  // The mouse is present only so that start-up sets its sensitivity.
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
  // Only the first 15 characters are kept, and each is stuffed with scan code 1.
  Start({"ABCDEFGHIJKLMNOPQRST"});
  std::vector<std::pair<int, int>> keys = WaitingKeys();
  ASSERT_EQ(keys.size(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(keys[i], (std::pair<int, int>{'A' + i, 1}));
  EXPECT_EQ(KeyArgument.Text(), "ABCDEFGHIJKLMNO");
}

TEST_F(ProgramTest, StartUpClampsADamagedBlock) {
  // Length bytes beyond their capacities must be clamped before BuildMenuText uses them.
  Settings.UploadProtocols[0].Name.Length = 200;
  Settings.ZmodemUploadCommand.Length = 71;
  Start({});
  EXPECT_EQ(Settings.UploadProtocols[0].Name.Length, 7);
  EXPECT_EQ(Settings.ZmodemUploadCommand.Length, 70);
  // The clamped name of 7 characters gives an entry of 7 + 2 = 9.
  EXPECT_EQ(MenuText[3].Length, 9);
}

TEST_F(ProgramTest, ArgumentKeysDriveTheMenu) {
  Start({"DZ"});
  // D opens Download, top item 2, and Z picks Zmodem, sub item 1.
  MenuChoice choice = RunMenu(MenuText, 1);
  EXPECT_EQ(choice.Top, 2);
  EXPECT_EQ(choice.Sub, 1);
}

// ---- The main loop's screen

TEST_F(ProgramTest, EveryPassDrawsTheDesktopExactly) {
  Start({});
  // Clearing the screen first shows that the pass redraws the whole desktop itself.
  ClearScreen();  // as after console output
  // Esc closes the menu so the pass returns.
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
  // Right moves the bar to the second top item; Esc then closes the menu and ends the first pass.
  FakeQueueExtended(ScanRight);
  FakeQueueKey(KeyEscape);
  // Only running out of queued keys ends this endless loop.
  FakeProgramEnd end = RunUntilEnd([] {
    for (;;) MainLoopPass();
  });
  EXPECT_TRUE(end.EndOfInput);  // the second pass waits for a key
  // The next pass highlights Upload again at column 7, and column 19 is back to plain text.
  EXPECT_EQ(FakeAttr(7, 2), AttributeOf(ColourTable[ColourHighlight], ColourTable[ColourHighlightBack]));
  EXPECT_EQ(FakeAttr(19, 2), AttributeOf(ColourTable[ColourText], ColourTable[ColourPanel]));
}

// ---- Command line and exit

TEST_F(ProgramTest, QuitEndsWithStatus0ACleanScreenAndTheExitKeystroke) {
  // Q quits from the bar; the U after it is flushed by the exit sequence, not read.
  FakeProgramEnd end = Run({"QU"});  // the U after Q is flushed
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_FALSE(end.RuntimeError);
  EXPECT_FALSE(end.EndOfInput);
  EXPECT_EQ(LookOfCursor(HardwareCursor), CursorLook::Underline);
  EXPECT_FALSE(FakeInFullScreen());
  for (int row = 1; row <= 25; ++row) ASSERT_EQ(FakeRowText(row), std::string(80, ' ')) << row;
  // The exit sequence leaves a single keystroke 0 for the next reader of the buffer.
  EXPECT_EQ(WaitingKeys(), (std::vector<std::pair<int, int>>{{0, 1}}));
  // 168 rising tones, then 175 falling tones that start at 3200 Hz.
  ASSERT_EQ(FakeTones().size(), 168u + 175u);
  EXPECT_EQ(FakeTones()[168].Hertz, 3200u);
}

TEST_F(ProgramTest, ATransferThatRanEndsThroughTheExitSequence) {
  // With the alarm off, the transfer returns and the main loop quits at once.
  Settings.SoundAlarm.Assign("N");   // no alarm: the run ends right after the driver
  FakeProgramEnd end = Run({"DZ"});  // Download, Zmodem: its template has no caret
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
  // One drive gives the Information screen something to show before q quits.
  FakeSetDrives({{'C', "/", 1000, 500}});
  FakeProgramEnd end = Run({"iq"});
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_FALSE(end.EndOfInput);
}

// Every way of calling the program: what it prints where, its status, and
// whether the interface started (the terminal untouched otherwise).
TEST_F(ProgramTest, CommandLineTable) {
  struct Case {
    std::vector<std::string> Words;
    // The other statuses are what RunPorthaul returns before the terminal is touched.
    int Status;               // -1: the interface ran until the key script ended
    const char* Output;       // start of standard output
    const char* ErrorOutput;  // start of standard error
    const char* Keys;         // the keystrokes stuffed, when the interface ran
  };
  const Case cases[] = {
      {{"-h"}, 0, "Porthaul 6.0: ", "", ""},
      {{"--help"}, 0, "Porthaul 6.0: ", "", ""},
      {{"-V"}, 0, "Porthaul 6.0\n", "", ""},
      {{"--version"}, 0, "Porthaul 6.0\n", "", ""},
      {{"--version", "UZ"}, 0, "Porthaul 6.0\n", "", ""},
      {{"-x"}, 2, "", "porthaul: unknown option -x\nTry 'porthaul --help' for more information.\n", ""},
      {{"--foo"}, 2, "", "porthaul: unknown option --foo\nTry 'porthaul --help' for more information.\n", ""},
      {{"-dz"}, 2, "", "porthaul: unknown option -dz\n", ""},
      {{"-"}, 2, "", "porthaul: unknown option -\n", ""},
      {{"--help", "--foo"}, 0, "Porthaul 6.0: ", "", ""},
      {{"--"}, -1, "", "", ""},
      {{"--", "-x"}, -1, "", "", "-x"},
      {{"--", "--help"}, -1, "", "", "--help"},
      {{"SC"}, -1, "", "", "SC"},
      {{"SC", "-x"}, -1, "", "", "SC"},
      {{}, -1, "", "", ""},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& word : c.Words) words += " " + word;
    FakeReset();
    KeyArgument.Assign("");
    // Esc is queued so that a menu opened by the stuffed keys closes and the run ends when the
    // queued keys run out.
    FakeQueueKey(KeyEscape);  // a menu that opens from the keys is closed
    // Output is captured to check which stream each call writes to.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    FakeProgramEnd end = Run(c.Words);
    std::string output = testing::internal::GetCapturedStdout();
    std::string errorOutput = testing::internal::GetCapturedStderr();
    bool ran = c.Status == -1;
    if (ran) {
      EXPECT_TRUE(end.EndOfInput) << words;
    } else {
      EXPECT_EQ(end.ExitCode, -1) << "RunPorthaul returns:" << words;
      EXPECT_EQ(RunPorthaulStatus, c.Status) << words;
    }
    // rfind at position 0 tests a prefix; an empty expected prefix always matches.
    EXPECT_EQ(output.rfind(c.Output, 0), 0u) << words << "\n" << output;
    EXPECT_EQ(errorOutput.rfind(c.ErrorOutput, 0), 0u) << words << "\n" << errorOutput;
    // A refused option costs two lines: what is wrong, and where to look.
    bool refused = *c.ErrorOutput != '\0';
    EXPECT_EQ(errorOutput.find("Try 'porthaul --help'") != std::string::npos, refused) << words;
    if (refused) {
      // Only a refusal writes to standard error, and it writes exactly two lines.
      EXPECT_EQ(std::count(errorOutput.begin(), errorOutput.end(), '\n'), 2) << words;
    }
    EXPECT_EQ(errorOutput.find("Usage: porthaul"), std::string::npos) << words;
    // Sounding tones and a drawn row 2 show that the interface started; neither may happen when
    // the call returns early.
    EXPECT_EQ(FakeTones().empty(), !ran) << words;
    EXPECT_EQ(FakeRowText(2) == std::string(80, ' '), !ran) << words;
    // KeyArgument is cleared before each case, so it holds only what this call stuffed.
    EXPECT_EQ(KeyArgument.Text(), c.Keys) << words;
  }
}

TEST_F(ProgramTest, HelpNamesTheKeystrokeArgumentAndTheOptions) {
  testing::internal::CaptureStdout();
  Run({"--help"});
  std::string printed = testing::internal::GetCapturedStdout();
  // The usage must name the keystroke argument form and every option, including "--".
  for (const char* text : {"porthaul UZ", "-h, --help", "-V, --version", "--   "})
    EXPECT_NE(printed.find(text), std::string::npos) << text << "\n" << printed;
}

}  // namespace
