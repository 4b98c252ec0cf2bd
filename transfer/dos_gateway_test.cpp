/*
 * Drives the System menu through SystemItem on the fake platform. Scripted keys feed the line
 * editor and the picker, child runs are recorded instead of executed, and the screen is read back
 * cell by cell. Each test queues its input first, then Run executes the item until it returns to
 * the menu (ExitCode -1) or the script runs out (EndOfInput). The checks cover the shell's title
 * and cursor, the command window's layout, caret filling with quoted picks, the Esc paths and the
 * unlimited "press a key..." wait.
 */
#include "transfer/dos_gateway.h"

#include "transfer/transfer_test_support.h"

namespace {

using namespace transfer_test;

class DosTest : public TransferFixture {
 protected:
  static FakeProgramEnd Run(int16_t item) {
    return RunUntilEnd([&] { SystemItem(item); });
  }
  // The carriage return ends the line editor, so the command is taken.
  static void TypeCommand(const std::string& command) {
    FakeQueueText(command);
    FakeQueueText("\r");
  }
};

TEST_F(DosTest, TheShellRunsUnderItsTitleAndComesBack) {
  FakeSetEnvironment("COMSPEC", "/bin/bash");
  std::string row1;
  uint8_t attr = 0, col = 0, row = 0;
  // The action runs when the shell would start, so it records the title row and the cursor
  // position as the shell would find them.
  FakeSetChildAction([&](const FakeChildRun&) {
    row1 = FakeRowText(1);
    attr = FakeAttr(1, 1);
    col = HardwareCursor.Col;
    row = HardwareCursor.Row;
  });
  FakeProgramEnd end = Run(1);
  EXPECT_EQ(end.ExitCode, -1) << "back to the menu";
  ASSERT_EQ(FakeChildRuns().size(), 1u);
  EXPECT_EQ(FakeChildRuns()[0].Program, "/bin/bash");
  EXPECT_EQ(FakeChildRuns()[0].ArgumentText, "") << "an interactive interpreter";
  const std::string title = "Porthaul DOS Gateway. Type \"exit\" to return.";
  EXPECT_EQ(title.size(), 44u);
  // The 44-column title plus 36 blanks fills the 80-column row.
  EXPECT_EQ(row1, title + std::string(36, ' '));
  EXPECT_EQ(attr, ColourTable[ColourStamp]);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 2) << "the shell's prompt goes below the title";
}

TEST_F(DosTest, OtherItemsDoNothing) {
  // 0, 3 and -1 all fall outside items 1 and 2, so nothing runs.
  for (int16_t item : {0, 3, -1}) {
    EXPECT_EQ(Run(item).ExitCode, -1);
    EXPECT_TRUE(FakeChildRuns().empty()) << item;
  }
}

TEST_F(DosTest, TheCommandWindowAtItsPlace) {
  // No Enter is queued, so the editor is still open when input ends and the window can be read as
  // drawn.
  FakeQueueText("ls");  // then the script runs out inside the editor
  ASSERT_TRUE(Run(2).EndOfInput);
  EXPECT_EQ(FakeChar(4, 12), 0xC9);  // the frame, columns 4 to 78, rows 12 to 15
  EXPECT_EQ(FakeChar(78, 15), 0xBC);
  EXPECT_EQ(FakeAttr(4, 12), AttributeOf(ColourTable[ColourFrame], ColourTable[ColourPanel]));
  EXPECT_EQ(FakeText(6, 75, 13), "Enter DOS command. Embedded caret(s) [^] will be replaced by filename.");
  EXPECT_EQ(FakeAttr(6, 13), AttributeOf(ColourTable[ColourText], ColourTable[ColourPanel]));
  // The edit field spans columns 6 to 76, 71 wide; unused positions show as underscores.
  EXPECT_EQ(FakeText(6, 76, 14), "ls" + std::string(69, '_'));
  EXPECT_EQ(FakeText(4, 15, 25), "\x1B/\x1A/HOME/END");
}

TEST_F(DosTest, CommandsWithNoneOneAndTwoCarets) {
  struct Case {
    std::string Typed;
    int Picks;  // files picked: a.txt, then b.txt
    std::string Command;
  };
  const std::string a = Quoted(home_ + "/a.txt"), b = Quoted(home_ + "/b.txt");
  const Case cases[] = {
      {"ls -l", 0, "ls -l"},
      {"wc ^", 1, "wc " + a},
      {"cp ^ ^.bak", 2, "cp " + a + " " + b + ".bak"},
  };
  for (const Case& c : cases) {
    ResetProgram();
    TypeCommand(c.Typed);
    for (int pick = 0; pick < c.Picks; ++pick) {
      // The second pick moves one row further than the first, from a.txt to b.txt.
      FakeQueueExtended(ScanDown);
      if (pick == 1) FakeQueueExtended(ScanDown);
      FakeQueueText("\r");
    }
    // The key is scheduled after the run because RunCommand flushes any key typed before it.
    KeyAfter(100);  // "press a key..."; keys typed earlier would be flushed
    FakeProgramEnd end = Run(2);
    EXPECT_EQ(end.ExitCode, -1) << c.Typed << ": back to the menu";
    EXPECT_EQ(OnlyArgumentText(), " /C " + c.Command) << c.Typed;
    // No events left over proves that exactly one pick was asked for each typed caret.
    EXPECT_EQ(FakePendingScriptEvents(), 0u) << c.Typed;
    EXPECT_FALSE(KeyWaiting()) << "the key is discarded";
  }
}

TEST_F(DosTest, APickedNameWithACaretIsNoFurtherCaret) {
  // The picked name holds a caret. Since substitution resumes after the inserted name, no second
  // pick is asked for.
  Write(home_ + "/x^y z.txt", "x");
  TypeCommand("cat ^");
  PickLastEntry();
  KeyAfter(100);
  EXPECT_EQ(Run(2).ExitCode, -1);
  EXPECT_EQ(OnlyArgumentText(), " /C cat '" + home_ + "/x^y z.txt'");
  EXPECT_EQ(FakePendingScriptEvents(), 0u);
}

TEST_F(DosTest, ALongPickedPathIsNotCut) {
  // The 70-character directory makes the picked path long, and the argument must still hold it
  // whole.
  std::string deep = home_ + "/" + std::string(70, 'd');
  fs::create_directory(deep);
  Write(deep + "/file.txt", "f");
  TypeCommand("wc ^");
  FakeQueueExtended(ScanDown);
  FakeQueueText("\r");  // into the directory
  PickFirstFile();
  KeyAfter(100);
  Run(2);
  EXPECT_EQ(OnlyArgumentText(), " /C wc '" + deep + "/file.txt'");
}

TEST_F(DosTest, EscInTheEditorOrInAnyPickRunsNothing) {
  struct Case {
    std::string Typed;  // empty: Esc in the editor
    int PicksBeforeEsc;
  };
  // Esc is tried in the editor, in the first pick, and in the second pick after one file is
  // already chosen.
  const Case cases[] = {{"", 0}, {"wc ^", 0}, {"cp ^ ^", 1}};
  for (const Case& c : cases) {
    ResetProgram();
    // The pattern under the window lets the test see that area restored after Esc.
    FillPattern(1, 1, 80, 24, 7, 0, static_cast<char>(176));
    if (c.Typed.empty()) {
      FakeQueueText("half typed");
      Escape();
    } else {
      TypeCommand(c.Typed);
    }
    for (int pick = 0; pick < c.PicksBeforeEsc; ++pick) PickFirstFile();
    if (!c.Typed.empty()) Escape();
    FakeProgramEnd end = Run(2);
    EXPECT_EQ(end.ExitCode, -1) << c.Typed;
    EXPECT_FALSE(end.EndOfInput) << c.Typed;
    EXPECT_TRUE(FakeChildRuns().empty()) << c.Typed;
    if (c.Typed.empty()) {
      EXPECT_EQ(FakeText(1, 80, 13), std::string(80, static_cast<char>(176))) << "the window is gone";
      EXPECT_TRUE(FakeInFullScreen());
    }
  }
}

TEST_F(DosTest, PressAKeyBlinksBelowTheOutputAndWaitsWithoutLimit) {
  TypeCommand("make");
  int64_t runAt = -1;
  FakeSetChildAction([&](const FakeChildRun&) {
    PutText(1, 1, 0x07, "output");
    HardwareCursor.Col = 7;
    HardwareCursor.Row = 3;
    runAt = FakeNowMilliseconds();
  });
  // The key comes ten minutes after the run, so it can only be taken by a wait with no time limit.
  KeyAfter(600000);  // ten minutes later
  FakeProgramEnd end = Run(2);
  EXPECT_EQ(end.ExitCode, -1);
  EXPECT_EQ(FakeText(1, 14, 4), "press a key...");
  EXPECT_EQ(FakeAttr(1, 4), ColourTable[ColourStamp] + 128);
  EXPECT_EQ(FakeText(1, 6, 1), "output");
  // Any tone later than the child's start would mean a sound during the wait.
  EXPECT_GE(FakeLongestWaitMilliseconds(), 599000) << "one sleep, no polling";
  for (const FakeToneEvent& tone : FakeTones())
    EXPECT_LE(tone.AtMilliseconds, runAt) << "no sound while waiting";
  EXPECT_EQ(FakeBells(), 0);
  EXPECT_EQ(LookOfCursor(HardwareCursor), CursorLook::Hidden);
}

}  // namespace
