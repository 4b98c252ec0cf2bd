/*
 * Tests the transfer run end to end on the fake platform. Each test queues picker or editor keys,
 * and often a later key that ends the alarm, then runs RunTransfer through the fixture's Run. It
 * then checks the command text handed to COMSPEC, the console as the driver saw it, the end stamp
 * and alarm timing, and what became of FILES.LST. Table tests call ResetProgram for every row, so
 * each case starts from default settings with home current and no list file.
 */
#include "transfer/transfer.h"

#include "transfer/transfer_steps.h"
#include "transfer/transfer_test_support.h"

namespace {

using namespace transfer_test;

class RunTransferTest : public TransferFixture {
 protected:
  // Copies the main loop: EndProgram(0) runs only when RunTransfer returns true. RunUntilEnd
  // reports how the program stopped: exit code, run-time error, or the key script running out
  // (EndOfInput). The Esc cases expect exit code -1 for a run that went back to the menu.
  FakeProgramEnd Run(int16_t direction, int16_t protocol) {
    // As the main loop does: a transfer that has run ends the program.
    return RunUntilEnd([&] {
      if (RunTransfer(direction, protocol)) EndProgram(0);
    });
  }
  // Times of the alarm's beeps: 1000 Hz tones, or bells without a tone device.
  static std::vector<int64_t> BeepTimes() {
    // Keeps only the 1000 Hz tone events, which are the alarm's; bells from a console without a
    // tone device are counted separately through FakeBells.
    std::vector<int64_t> times;
    for (const FakeToneEvent& tone : FakeTones())
      if (tone.Hertz == 1000) times.push_back(tone.AtMilliseconds);
    return times;
  }
};

// Zmodem batch upload (direction 1, protocol 1) of a.txt in home and x.txt in two. The child
// action reads FILES.LST and the cursor at the moment the driver runs, because the list is gone
// once the run ends.
TEST_F(RunTransferTest, ZmodemBatchUploadFromTwoDirectories) {
  FakeSetEnvironment("COMSPEC", "/bin/sh");
  TagFromTwoDirectories();
  KeyAfter(100);
  uint8_t colWhenRun = 0, rowWhenRun = 0;
  std::string listWhenRun;
  FakeSetChildAction([&](const FakeChildRun&) {
    colWhenRun = HardwareCursor.Col;
    rowWhenRun = HardwareCursor.Row;
    listWhenRun = Read(ListFile());
  });
  FakeProgramEnd end = Run(1, 1);
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_FALSE(end.RuntimeError);
  ASSERT_EQ(FakeChildRuns().size(), 1u);
  EXPECT_EQ(FakeChildRuns()[0].Program, "/bin/sh");
  // The list is passed as "@" plus its path, inside single quotes. Each line of the list is a full
  // path ended by CRLF.
  EXPECT_EQ(FakeChildRuns()[0].ArgumentText, " /C DSZ sz -r " + Quoted("@" + ListFile()));
  EXPECT_EQ(listWhenRun, home_ + "/a.txt\r\n" + two_ + "/x.txt\r\n");
  EXPECT_EQ(colWhenRun, 1);
  EXPECT_EQ(rowWhenRun, 2);
  EXPECT_FALSE(fs::exists(ListFile()));
}

// Row 1 holds "Start: 2:07pm", which is 13 characters, plus 67 spaces to fill the 80-column row.
// The driver starts at column 1, row 2, with an underline cursor and the console out of
// full-screen mode.
TEST_F(RunTransferTest, TheDriverRunsBelowTheStartStampOnTheConsole) {
  PickFirstFile();
  KeyAfter(100);
  std::string row1;
  uint8_t attr = 0, col = 0, row = 0;
  bool fullScreen = true;
  CursorLook look = CursorLook::Hidden;
  FakeSetChildAction([&](const FakeChildRun&) {
    look = LookOfCursor(HardwareCursor);
    row1 = FakeRowText(1);
    attr = FakeAttr(1, 1);
    col = HardwareCursor.Col;
    row = HardwareCursor.Row;
    fullScreen = FakeInFullScreen();
  });
  Run(1, 1);
  EXPECT_EQ(row1, "Start: 2:07pm" + std::string(67, ' '));
  EXPECT_EQ(attr, ColourTable[ColourStamp]);  // yellow on black
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 2);
  EXPECT_FALSE(fullScreen);
  EXPECT_EQ(look, CursorLook::Underline);
}

// With the driver's cursor at column 14, row 9, the end stamp lands at column 1, row 10. Its
// attribute is the stamp colour plus 128 for blinking. Row 11 stays blank, the start stamp is
// kept, and the cursor is hidden while the program waits for a key.
TEST_F(RunTransferTest, TheEndStampBlinksOnTheRowBelowTheDriversOutput) {
  StartTransferScreen();
  PutText(1, 2, 0x07, "driver output");
  SetCursorPos(14, 9);
  EXPECT_TRUE(ShowTransferEnd({true, 0}));
  EXPECT_EQ(FakeText(1, 28, 10), "End: 2:07pm   press a key...");
  EXPECT_EQ(FakeAttr(1, 10), ColourTable[ColourStamp] + 128);  // blinking, on black
  EXPECT_EQ(FakeRowText(11), std::string(80, ' '));
  EXPECT_EQ(FakeText(1, 13, 1), "Start: 2:07pm");
  EXPECT_EQ(LookOfCursor(HardwareCursor), CursorLook::Hidden);
}

// When the driver ends on row 25, the line break scrolls the screen. The stamp then sits on row 25
// and the start stamp has left row 1.
TEST_F(RunTransferTest, TheEndStampScrollsTheScreenWhenTheDriverEndsOnTheLastRow) {
  StartTransferScreen();
  SetCursorPos(1, 25);
  ShowTransferEnd({true, 0});
  EXPECT_EQ(FakeText(1, 4, 25), "End:");
  EXPECT_EQ(FakeText(1, 5, 1), "     ") << "the start stamp scrolled away";
}

// Every case starts with the cursor on row 5. A status line goes on row 6, with the stamp on row 7
// if the alarm is on; with no status line the stamp is on row 6. The return value always equals
// AlarmOn. A driver that never started gets no status line, even with status 127.
TEST_F(RunTransferTest, AFailedDriverIsNamedAboveTheEndStamp) {
  struct Case {
    bool Started;
    int Status;
    bool AlarmOn;
    std::string Line;  // empty: no line
  };
  const Case cases[] = {
      {true, 128, true, "Transfer program ended with status 128."},
      {true, 127, false, "Transfer program ended with status 127."},
      {true, 0, true, ""},
      {false, 127, true, ""},  // the platform has named the interpreter and the reason
  };
  for (const Case& c : cases) {
    ResetProgram();
    Settings.SoundAlarm.Assign(c.AlarmOn ? "Y" : "N");
    StartTransferScreen();
    SetCursorPos(1, 5);
    EXPECT_EQ(ShowTransferEnd({c.Started, c.Status}), c.AlarmOn);
    int line = RowStartingWith("Transfer program ended");
    int stamp = RowStartingWith("End: ");
    if (c.Line.empty()) {
      EXPECT_EQ(line, 0) << c.Status;
      EXPECT_EQ(stamp, 6);
      continue;
    }
    EXPECT_EQ(line, 6) << c.Status;
    EXPECT_EQ(FakeText(1, static_cast<int>(c.Line.size()), 6), c.Line);
    EXPECT_EQ(FakeAttr(1, 6), ColourTable[ColourStamp]);
    EXPECT_EQ(stamp, c.AlarmOn ? 7 : 0);
  }
}

// The driver's status 128 is only shown on screen; the program still exits with 0.
TEST_F(RunTransferTest, AFailedTransferStillEndsWithStatusZero) {
  FakeSetChildOutcome(true, 128);
  PickFirstFile();
  KeyAfter(100);
  FakeProgramEnd end = Run(1, 1);
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_FALSE(end.RuntimeError);
}

// For each upload protocol, checks the default command and the caret rules. A template with no
// caret gets " ^" appended, and only the first caret takes the quoted file name.
TEST_F(RunTransferTest, EveryUploadRowOfTheTemplateTable) {
  struct Row {
    int16_t Protocol;
    const char* Template;  // nullptr: the default
    std::string Command;
  };
  const std::string a = Quoted(home_ + "/a.txt");  // the tree stays for every row
  const Row rows[] = {
      {1, nullptr, "DSZ sz -r " + a},
      {2, nullptr, "DSZ sb -k " + a},
      {3, nullptr, "DSZ sx " + a},
      {4, nullptr, "JMODEM S1 " + a},
      {5, nullptr, "DSZ sx -k " + a},
      {1, "DSZ sz", "DSZ sz " + a},  // no caret: " ^" is appended
      {3, "mine --to ^ now", "mine --to " + a + " now"},
      {4, "cp ^ ^", "cp " + a + " ^"},  // two carets: only the first
  };
  for (const Row& row : rows) {
    ResetProgram();
    if (row.Template != nullptr) {
      // Protocol 1 reads ZmodemUploadCommand; protocols 3 to 5 map to UploadProtocols indexes 0 to
      // 2, so protocol 4 uses index 1.
      if (row.Protocol == 1) Settings.ZmodemUploadCommand.Assign(row.Template);
      else Settings.UploadProtocols[row.Protocol - 3].Command.Assign(row.Template);
    }
    PickFirstFile();
    KeyAfter(100);
    FakeProgramEnd end = Run(1, row.Protocol);
    EXPECT_EQ(end.ExitCode, 0) << row.Protocol;
    EXPECT_EQ(OnlyArgumentText(), " /C " + row.Command) << row.Protocol;
  }
}

// The name holds a caret, an apostrophe, a semicolon, $(...) and " -r". It must still reach the
// driver as one single-quoted word: the apostrophe becomes '\'' and the caret inside the name is
// left as it is.
TEST_F(RunTransferTest, ANameWithACaretAndHostileCharactersIsOneQuotedArgument) {
  std::string name = home_ + "/z^ it's; $(rm x) -r";
  Write(name, "z");
  PickLastEntry();
  KeyAfter(100);
  Run(1, 3);
  EXPECT_EQ(OnlyArgumentText(), " /C DSZ sx '" + home_ + "/z^ it'\\''s; $(rm x) -r'");
}

// A 60-character directory plus a 40-character file name pushes the argument text past 80
// characters; the text must still be passed whole.
TEST_F(RunTransferTest, ALongPathIsNeverCut) {
  std::string deep = home_ + "/" + std::string(60, 'd');
  fs::create_directory(deep);
  Write(deep + "/" + std::string(40, 'f') + ".bin", "f");
  FakeQueueExtended(ScanDown);
  // Down then Enter opens the deep directory, because directories are listed before files.
  FakeQueueText("\r");  // into the directory, listed before the files
  PickFirstFile();
  KeyAfter(100);
  Run(1, 1);
  std::string expected = " /C DSZ sz -r '" + deep + "/" + std::string(40, 'f') + ".bin'";
  EXPECT_GT(expected.size(), 80u);
  EXPECT_EQ(OnlyArgumentText(), expected);
}

// Download protocols 1 and 2 have no caret, so no name is asked for. Protocols 3 to 5 ask for a
// name, which goes in single quotes. An empty answer drops the caret and leaves the trailing
// space, as in "DSZ rx ".
TEST_F(RunTransferTest, EveryDownloadRowOfTheTemplateTable) {
  struct Row {
    int16_t Protocol;
    const char* Template;  // nullptr: the default
    std::string Typed;     // typed at the question, when there is one
    std::string Command;
  };
  const Row rows[] = {
      {1, nullptr, "", "DSZ rz -r"},  // no caret: no question
      {2, nullptr, "", "DSZ rb"},
      {3, nullptr, "new.zip", "DSZ rx 'new.zip'"},
      {4, nullptr, "j.arc", "JMODEM R1 'j.arc'"},
      {5, nullptr, "k.bin", "DSZ rx -c 'k.bin'"},
      {3, nullptr, "", "DSZ rx "},                               // Enter on the empty field: the caret goes
      {5, nullptr, "a^b c", "DSZ rx -c 'a^b c'"},                // a caret in the name
      {3, "get ^ and ^", "x;y", "get 'x;y' and ^"},              // two carets
      {4, "fetch -o \"^\"", "it's", "fetch -o \"'it'\\''s'\""},  // quoted twice
  };
  for (const Row& row : rows) {
    ResetProgram();
    if (row.Template != nullptr) Settings.DownloadProtocols[row.Protocol - 3].Command.Assign(row.Template);
    // Typed keys are queued only for protocols that ask the question; otherwise they would reach
    // the alarm wait instead.
    if (row.Protocol >= 3) {
      FakeQueueText(row.Typed);
      FakeQueueText("\r");
    }
    KeyAfter(100);
    FakeProgramEnd end = Run(2, row.Protocol);
    EXPECT_EQ(end.ExitCode, 0) << row.Protocol << " " << row.Typed;
    EXPECT_EQ(OnlyArgumentText(), " /C " + row.Command) << row.Protocol << " " << row.Typed;
  }
}

// The key script runs out inside the editor, so the run stops with EndOfInput before any child
// runs. The prompt covers columns 19 to 49 of row 13. The 12-place field covers columns 51 to 62,
// with underscores for unused places. Row 25 shows the editor's keys.
TEST_F(RunTransferTest, TheDownloadQuestionAtItsPlace) {
  FakeQueueText("ab");  // then the script runs out inside the editor
  FakeProgramEnd end = Run(2, 3);
  ASSERT_TRUE(end.EndOfInput);
  EXPECT_EQ(FakeChar(17, 12), 0xC9);  // the panel's frame, columns 17 to 64, rows 12 to 14
  EXPECT_EQ(FakeChar(64, 14), 0xBC);
  EXPECT_EQ(FakeAttr(17, 12), AttributeOf(ColourTable[ColourFrame], ColourTable[ColourPanel]));
  EXPECT_EQ(FakeText(19, 49, 13), "Enter name of file to download:");
  EXPECT_EQ(FakeAttr(19, 13), AttributeOf(ColourTable[ColourText], ColourTable[ColourPanel]));
  EXPECT_EQ(FakeText(51, 62, 13), "ab__________");
  EXPECT_EQ(FakeText(4, 15, 25), "\x1B/\x1A/HOME/END");  // the editor's keys
  EXPECT_TRUE(FakeChildRuns().empty());
}

// Batch protocols 1 and 2 open the picker at column 30, with a help line that mentions tagging and
// a Last Tagged panel on row 12. Protocol 4 opens it at column 25, with an Accept help line and
// spaces where the panel would be.
TEST_F(RunTransferTest, ThePickerOpensWithItsHelpLine) {
  struct Case {
    int16_t Protocol;
    int PickerColumn;
    int HelpColumn;
    std::string Help;
  };
  const Case cases[] = {{1, 30, 2, "\x18/\x19/PGUP/DN=Cursor  SPACE=Tag"},
                        {2, 30, 2, "\x18/\x19/PGUP/DN=Cursor  SPACE=Tag"},
                        {4, 25, 9, "\x18/\x19/PGUP/DN=Cursor    \x11\xD9=Accept"}};
  for (const Case& c : cases) {
    ResetProgram();
    FakeProgramEnd end = Run(1, c.Protocol);  // the script runs out in the picker
    ASSERT_TRUE(end.EndOfInput);
    EXPECT_EQ(FakeText(c.HelpColumn, c.HelpColumn + static_cast<int>(c.Help.size()) - 1, 25), c.Help)
        << c.Protocol;
    EXPECT_EQ(FakeChar(c.PickerColumn, 6), 0xC9) << c.Protocol;
    EXPECT_EQ(FakeChar(c.PickerColumn - 1, 6), ' ') << c.Protocol;
    EXPECT_EQ(FakeText(4, 24, 12).substr(0, 2), c.Protocol <= 2 ? "\xC9\xB5" : "  ") << "Last Tagged panel";
  }
}

// Esc at the picker (direction 1) or at the name question (direction 2). One case tags a file
// before pressing Esc. In every case nothing runs and no FILES.LST is left behind.
TEST_F(RunTransferTest, EscAtEveryQuestionReturnsAndRunsNothing) {
  struct Case {
    int16_t Direction, Protocol;
    bool TagFirst;
  };
  const Case cases[] = {{1, 1, false}, {1, 2, true},  {1, 3, false},
                        {1, 5, false}, {2, 3, false}, {2, 4, false}};
  for (const Case& c : cases) {
    ResetProgram();
    if (c.TagFirst) {
      FakeQueueExtended(ScanDown);
      FakeQueueText(" ");
    }
    if (c.Direction == 2) FakeQueueText("typed");
    Escape();
    FakeProgramEnd end = Run(c.Direction, c.Protocol);
    EXPECT_EQ(end.ExitCode, -1) << c.Direction << "/" << c.Protocol << ": returned to the menu";
    EXPECT_TRUE(FakeChildRuns().empty()) << c.Direction << "/" << c.Protocol;
    EXPECT_FALSE(fs::exists(ListFile()));
  }
}

// With the key 5000 ms after the run, beeps fall at 0, 1530, 3060 and 4590 ms; the next would fall
// at 6120 ms. That gives four tones, or four bells without a tone device. No single wait may
// exceed 1500 ms, so the key can end the alarm at once.
TEST_F(RunTransferTest, TheAlarmBeepsEvery1530MillisecondsUntilAKey) {
  for (bool toneDevice : {true, false}) {
    ResetProgram();
    FakeSetToneDevice(toneDevice);
    PickFirstFile();
    KeyAfter(5000);
    int64_t runAt = -1;
    FakeSetChildAction([&](const FakeChildRun&) { runAt = FakeNowMilliseconds(); });
    FakeProgramEnd end = Run(1, 1);
    EXPECT_EQ(end.ExitCode, 0);
    EXPECT_EQ(FakeNowMilliseconds() - runAt, 5000) << "the key ends the alarm at once";
    if (toneDevice) {
      std::vector<int64_t> expected = {runAt, runAt + 1530, runAt + 3060, runAt + 4590};
      EXPECT_EQ(BeepTimes(), expected);
    } else {
      EXPECT_EQ(FakeBells(), 4);
    }
    EXPECT_LE(FakeLongestWaitMilliseconds(), 1500) << "the alarm sleeps between beeps";
  }
}

// A mouse event queued 100 ms in is consumed but does not end the alarm. The key at 3000 ms does,
// so at most three beeps are heard and the script is fully used.
TEST_F(RunTransferTest, AMouseClickIsNoKeyForTheAlarm) {
  PickFirstFile();
  FakeQueueMouse(1, 0, 0, 100);
  KeyAfter(3000);
  FakeProgramEnd end = Run(1, 1);
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_FALSE(end.EndOfInput) << "the key, not the click, ended it";
  EXPECT_EQ(FakePendingScriptEvents(), 0u);
  EXPECT_LE(BeepTimes().size(), 3u);
}

// Keys queued while the driver runs are flushed. Only the key 2000 ms later ends the alarm, after
// beeps at 0 and 1530 ms.
TEST_F(RunTransferTest, KeysTypedDuringTheRunDoNotEndTheAlarm) {
  PickFirstFile();
  FakeSetChildAction([](const FakeChildRun&) {
    FakeQueueText("xyz");  // typed while the driver ran: flushed
    KeyAfter(2000);
  });
  Run(1, 1);
  EXPECT_EQ(BeepTimes().size(), 2u);
}

// With SoundAlarm "N" there is no beep, no bell and no End stamp. The program ends without a key,
// so the script never runs out.
TEST_F(RunTransferTest, WithTheAlarmOffTheProgramEndsRightAfterTheDriver) {
  Settings.SoundAlarm.Assign("N");
  PickFirstFile();
  FakeProgramEnd end = Run(1, 1);
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_FALSE(end.EndOfInput);
  EXPECT_TRUE(BeepTimes().empty());
  EXPECT_EQ(FakeBells(), 0);
  EXPECT_EQ(RowStartingWith("End:"), 0);
}

// A single-file upload passes the name directly, so an existing FILES.LST is neither used nor
// deleted.
TEST_F(RunTransferTest, AUsersOwnListFileIsNotDeletedByASingleFileUpload) {
  Write(ListFile(), "my own notes");
  PickFirstFile();
  KeyAfter(100);
  Run(1, 1);
  EXPECT_EQ(Read(ListFile()), "my own notes");
}

// Beside a FILES.LST of the user's own, or in a start directory where no
// file can be made, the list goes to a private directory under $TMPDIR,
// removed with it after the run; the user's file stays as it was.
TEST_F(RunTransferTest, ABatchUploadThatCannotUseTheStartDirectoryUsesAPrivateListFile) {
  // Each Arrange blocks the start directory's FILES.LST: one writes the user's own file there, the
  // other makes file creation fail.
  struct Case {
    const char* Name;
    std::function<void()> Arrange;
  };
  const Case cases[] = {
      {"beside the user's own FILES.LST", [this] { Write(ListFile(), "my own list"); }},
      {"a start directory that cannot be written",
       [] { FakeFail(FakeOperation::CreateFile, ErrorAccessDenied); }},
  };
  for (const Case& c : cases) {
    ResetProgram();
    std::string temporary = (root_ / "tmp").string();
    fs::create_directories(temporary);
    FakeSetEnvironment("TMPDIR", temporary);
    c.Arrange();
    std::string userFile = fs::exists(ListFile()) ? Read(ListFile()) : "";
    TagFromTwoDirectories();
    KeyAfter(100);
    std::string listPath, listWhenRun;
    FakeSetChildAction([&](const FakeChildRun& run) {
      // Takes the list path back out of the argument text. The path starts two characters after
      // the "'@" and stops before the closing quote, which gives the length size - at - 3.
      size_t at = run.ArgumentText.find("'@");
      listPath = run.ArgumentText.substr(at + 2, run.ArgumentText.size() - at - 3);
      listWhenRun = Read(listPath);
    });
    EXPECT_EQ(Run(1, 1).ExitCode, 0) << c.Name;
    // The list's parent directory lies directly in TMPDIR, and the test later expects that
    // directory gone.
    EXPECT_EQ(fs::path(listPath).parent_path().parent_path(), fs::path(temporary))
        << c.Name << ": " << listPath;
    EXPECT_EQ(fs::path(listPath).filename(), "FILES.LST") << c.Name;
    EXPECT_EQ(listWhenRun, home_ + "/a.txt\r\n" + two_ + "/x.txt\r\n") << c.Name;
    EXPECT_TRUE(fs::is_empty(temporary)) << c.Name << ": the private directory is removed with the list";
    EXPECT_EQ(fs::exists(ListFile()) ? Read(ListFile()) : "", userFile) << c.Name;
  }
}

// The driver moves the list away and writes a new file with the same name; the new file must
// outlive the cleanup.
TEST_F(RunTransferTest, AListFileReplacedDuringTheRunIsNotDeleted) {
  TagFromTwoDirectories();
  KeyAfter(100);
  FakeSetChildAction([&](const FakeChildRun&) {
    fs::rename(ListFile(), home_ + "/kept.lst");  // its inode stays in use
    Write(ListFile(), "another file of that name");
  });
  FakeProgramEnd end = Run(1, 1);
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_EQ(Read(ListFile()), "another file of that name");
}

// A list already removed by the driver still ends the run with exit code 0.
TEST_F(RunTransferTest, AListFileTheDriverRemovedIsNoError) {
  TagFromTwoDirectories();
  KeyAfter(100);
  FakeSetChildAction([&](const FakeChildRun&) { fs::remove(ListFile()); });
  EXPECT_EQ(Run(1, 1).ExitCode, 0);
}

// When FILES.LST cannot be deleted (access denied), the program stops with run-time error 5,
// printed as "Runtime error 5 at 0000:0000.".
TEST_F(RunTransferTest, AListFileThatCannotBeDeletedStopsTheProgram) {
  TagFromTwoDirectories();
  FakeFail(FakeOperation::DeleteFile, ErrorAccessDenied);
  FakeProgramEnd end = Run(1, 1);
  EXPECT_TRUE(end.RuntimeError);
  EXPECT_EQ(end.ExitCode, 5);
  EXPECT_EQ(FakeRuntimeErrorLine(), "Runtime error 5 at 0000:0000.");
}

// When the console line break fails with code 160, the program stops with a run-time error and 160
// as its exit code.
TEST_F(RunTransferTest, AFailedConsoleLineBreakStopsTheProgram) {
  PickFirstFile();
  FakeFail(FakeOperation::ConsoleLineBreak, 160);
  FakeProgramEnd end = Run(1, 1);
  EXPECT_TRUE(end.RuntimeError);
  EXPECT_EQ(end.ExitCode, 160);
}

// RunCommand on its own: the program comes from COMSPEC, the text is passed unchanged, and the
// child's status is returned. Keys typed while the child runs are flushed.
TEST(RunCommandTest, HandsTheTextToCOMSPECAndFlushesTheKeyboard) {
  FakeReset();
  FakeSetEnvironment("COMSPEC", "/usr/bin/dash");
  FakeSetChildOutcome(true, 3);
  FakeSetChildAction([](const FakeChildRun&) { FakeQueueText("typed meanwhile"); });
  ChildOutcome outcome = RunCommand(" /C echo hi");
  EXPECT_TRUE(outcome.Started);
  EXPECT_EQ(outcome.ExitStatus, 3);
  ASSERT_EQ(FakeChildRuns().size(), 1u);
  EXPECT_EQ(FakeChildRuns()[0].Program, "/usr/bin/dash");
  EXPECT_EQ(FakeChildRuns()[0].ArgumentText, " /C echo hi");
  EXPECT_FALSE(KeyWaiting());
}

}  // namespace
