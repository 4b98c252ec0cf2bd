// The real terminal platform end to end, through the probe program: keys
// and mouse presses as the program reads them, child programs on the
// console, the run-time error stop, the exit sequence and the figures the
// platform reports.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tests/e2e/pty_harness.h"

namespace {

constexpr int Patience = 10000;  // ms

// Uses EXPECT rather than ASSERT, so the session is returned even when "PROBE READY" never shows;
// the caller's later waits then fail with the screen printed.
SessionHandle StartProbe(std::map<std::string, std::optional<std::string>> environment = {},
                         std::vector<std::string> arguments = {}) {
  SessionOptions options;
  options.Program = PLATFORM_PROBE_BINARY;
  options.Environment = std::move(environment);
  options.Arguments = std::move(arguments);
  SessionHandle session = StartSession(options);
  EXPECT_TRUE(WaitForText(*session, "PROBE READY", Patience)) << ScreenText(*session);
  return session;
}

// Builds the probe's report line for the latest key; for example, KeyLine(0, 72, 1) gives "KEY 0
// 72 #1". The count after "#" grows by one for each key the probe reads in a session.
std::string KeyLine(int character, int scanCode, int count) {
  return "KEY " + std::to_string(character) + " " + std::to_string(scanCode) + " #" + std::to_string(count);
}

// Scans rows 1 to 25 from the top and returns the first row whose text contains the given text, or
// 0 when none does, which callers test with ASSERT_NE or ASSERT_GT.
int RowHolding(const PtySession& session, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (RowText(session, row).find(text) != std::string::npos) return row;
  return 0;
}

// ---- Keys.

struct KeyCase {
  const char* Name;
  // Raw bytes written to the pseudo-terminal, which are not key names.
  std::string Bytes;  // as the terminal sends them
  int Character;
  int ScanCode;
};

class ProbeKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(ProbeKeyTest, ReachesTheTypeAheadBufferAsItsPair) {
  SessionHandle session = StartProbe();
  SendBytes(*session, GetParam().Bytes);
  EXPECT_TRUE(WaitForText(*session, KeyLine(GetParam().Character, GetParam().ScanCode, 1), Patience))
      << RowText(*session, 3);
}

// A \x escape takes every hex digit that follows it, so "\x1b" "e" is split into two literals to
// keep 'e' a separate byte. The lone escape is read as the Escape key only once no further bytes
// follow it.
const KeyCase KeyCases[] = {
    {"LoneEscapeAfterQuiet", "\x1b", 27, 1},
    {"Enter", "\r", 13, 28},
    {"UpInApplicationMode", "\x1bOA", 0, 72},
    {"UpInNormalMode", "\x1b[A", 0, 72},
    {"Delete", "\x1b[3~", 0, 83},
    {"AltE",
     "\x1b"
     "e",
     0, 18},
    {"PlainLetter", "x", 'x', 45},
};

// The generator turns each case's Name into the test's suffix, so names must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(TerminalBytes, ProbeKeyTest, testing::ValuesIn(KeyCases),
                         [](const testing::TestParamInfo<KeyCase>& p) { return p.param.Name; });

TEST(ProbeInputTest, KeysAsTheEmulatedTerminalSendsThemInItsModes) {
  SessionHandle session = StartProbe();
  // The count rises from 1 to 2 across the two keys because both keys are read in the same
  // session.
  SendKey(*session, TerminalKey::Down);
  EXPECT_TRUE(WaitForText(*session, KeyLine(0, 80, 1), Patience)) << RowText(*session, 3);
  SendKey(*session, TerminalKey::F10);
  EXPECT_TRUE(WaitForText(*session, KeyLine(0, 68, 2), Patience)) << RowText(*session, 3);
}

TEST(ProbeInputTest, APasteLongerThanTheBufferLosesNothing) {
  SessionHandle session = StartProbe();
  // 200 identical bytes arrive in one write; the last report must show count 200, so no byte may
  // be dropped once the buffer fills.
  SendBytes(*session, std::string(200, 'x'));
  EXPECT_TRUE(WaitForText(*session, KeyLine('x', 45, 200), Patience)) << RowText(*session, 3);
}

TEST(ProbeInputTest, FlushDropsWhatWasTypedBefore) {
  SessionHandle session = StartProbe();
  SendBytes(*session, "f");
  ASSERT_TRUE(WaitForText(*session, KeyLine('f', 33, 1), Patience));
  // These three letters are dropped by the flush. The next key is therefore counted 2, not 5.
  SendBytes(*session, "abc");  // typed during the probe's one-second wait
  ASSERT_TRUE(WaitForText(*session, "FLUSHED", Patience));
  SendBytes(*session, "x");
  EXPECT_TRUE(WaitForText(*session, KeyLine('x', 45, 2), Patience)) << RowText(*session, 3);
}

TEST(ProbeInputTest, WaitForInputTimesOutWhenNothingComes) {
  SessionHandle session = StartProbe();
  SendBytes(*session, "w");
  EXPECT_TRUE(WaitForText(*session, "WAITED 0", Patience)) << ScreenText(*session);
}

// ---- Mouse: each press or wheel step is one reading.

struct MouseCase {
  const char* Name;
  int Button;         // 1 left, 3 right, 4 wheel up, 5 wheel down
  const char* Shown;  // buttons, column and row (from 0) the probe read
};

class ProbeMouseTest : public testing::TestWithParam<MouseCase> {};

TEST_P(ProbeMouseTest, ReadsAsTheDescribedPointer) {
  SessionHandle session = StartProbe();
  ASSERT_NE(ModesOf(*session).MouseReporting, 0);
  // Buttons 4 and 5 go to SendWheel, where true means up; buttons 1 and 3 are sent as clicks at
  // the same column and row.
  if (GetParam().Button >= 4) {
    SendWheel(*session, 10, 5, GetParam().Button == 4);
  } else {
    SendMouseClick(*session, 10, 5, GetParam().Button);
  }
  EXPECT_TRUE(WaitForText(*session, GetParam().Shown, Patience)) << RowText(*session, 4);
}

const MouseCase MouseCases[] = {
    {"LeftPress", 1, "MOUSE 1 39 12"},
    {"RightPress", 3, "MOUSE 2 39 12"},
    {"WheelUp", 4, "MOUSE 0 39 10"},
    {"WheelDown", 5, "MOUSE 0 39 15"},
};

INSTANTIATE_TEST_SUITE_P(Reports, ProbeMouseTest, testing::ValuesIn(MouseCases),
                         [](const testing::TestParamInfo<MouseCase>& p) { return p.param.Name; });

// ---- Child programs on the console.

SessionHandle RunOnConsole(const std::string& command,
                           std::map<std::string, std::optional<std::string>> environment = {}) {
  environment["PROBE_COMMAND"] = command;
  // COMSPEC is entered as nullopt unless the caller supplied an interpreter. This is done the same
  // way in StartTransfer.
  if (environment.count("COMSPEC") == 0) environment["COMSPEC"] = std::nullopt;
  SessionHandle session = StartProbe(environment);
  // "r" makes the probe run PROBE_COMMAND as a child on the console.
  SendBytes(*session, "r");
  return session;
}

TEST(ProbeChildTest, OutputStaysOnTheNormalScreenWithTheEndLineBelowIt) {
  SessionHandle session = RunOnConsole("echo hello; exit 3");
  ASSERT_TRUE(WaitForText(*session, "End: started 1 status 3 row 3", Patience)) << ScreenText(*session);
  EXPECT_FALSE(ModesOf(*session).AlternateScreen);
  EXPECT_EQ(RowText(*session, 1).substr(0, 5), "Start");
  EXPECT_EQ(RowText(*session, 2).substr(0, 5), "hello");
  // The child left the cursor on row 3; the line break starts row 4.
  EXPECT_EQ(RowHolding(*session, "End: "), 4);
  CellLook end = CellAt(*session, 1, 4);
  EXPECT_TRUE(end.Blink);
  EXPECT_EQ(end.Foreground, 2);
  SendBytes(*session, " ");
  EXPECT_TRUE(WaitForText(*session, "PROBE READY", Patience));
  EXPECT_TRUE(ModesOf(*session).AlternateScreen);
}

TEST(ProbeChildTest, TheEndLineFollowsOutputThatScrolled) {
  // Forty lines are more than the 25-row screen holds, so the screen scrolls. The end line then
  // goes to the last row, not to the row after the child's cursor.
  SessionHandle session = RunOnConsole("seq 1 40");
  ASSERT_TRUE(WaitForText(*session, "End: started 1 status 0 row 3", Patience)) << ScreenText(*session);
  int end = RowHolding(*session, "End: ");
  ASSERT_EQ(end, 25);
  EXPECT_EQ(RowText(*session, 23).substr(0, 3), "40 ");
}

TEST(ProbeChildTest, TheChildHasTheTerminalAsFound) {
  SessionHandle session =
      RunOnConsole("case \"$(stty -a)\" in *-icanon*|*-echo\\ *) echo RAW;; *) echo COOKED;; esac; sleep 1");
  ASSERT_TRUE(WaitForText(*session, "COOKED", Patience)) << ScreenText(*session);
  TerminalModes modes = ModesOf(*session);
  EXPECT_EQ(modes.MouseReporting, 0);
  EXPECT_TRUE(modes.CursorVisible);
  EXPECT_FALSE(modes.AlternateScreen);
  EXPECT_TRUE(WaitForText(*session, "End: started 1", Patience));
}

TEST(ProbeChildTest, TheChildStartsWithNoSignalIgnoredOrBlocked) {
  SessionHandle session = RunOnConsole("grep -E '^Sig(Ign|Blk)' /proc/self/status");
  ASSERT_TRUE(WaitForText(*session, "End: started 1 status 0", Patience)) << ScreenText(*session);
  // Signals 32 and 33 belong to the C library, which lets no program change
  // them: they stay as the test's own environment handed them down.
  const unsigned long long libraryOwned = 0x180000000ull;
  for (const char* field : {"SigIgn: ", "SigBlk: "}) {
    int row = RowHolding(*session, field);
    ASSERT_NE(row, 0) << field << ScreenText(*session);
    std::string text = RowText(*session, row);
    // The status line puts a tab after "SigIgn:", which the terminal's 8-column tab stop shows as
    // one space. The 16 hex digits of the mask therefore start 8 characters after the field.
    unsigned long long bits = std::stoull(text.substr(text.find(field) + 8, 16), nullptr, 16);
    EXPECT_EQ(bits & ~libraryOwned, 0u) << text;
  }
}

TEST(ProbeChildTest, CtrlCEndsTheChildAndNotTheProgram) {
  SessionHandle session = RunOnConsole("echo sleeping; sleep 30");
  ASSERT_TRUE(WaitForText(*session, "sleeping", Patience));
  // A Ctrl-C that lands while the shell is between "echo" and starting
  // "sleep" can be swallowed by the shell itself; a user presses it again.
  bool ended = false;
  // There are up to five tries of Patience/5 = 2000 ms each, the same 10 s in total. Status 130 is
  // 128 plus SIGINT's number 2.
  for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
    SendBytes(*session, "\x03");
    ended = WaitForText(*session, "End: started 1 status 130", Patience / 5);
  }
  EXPECT_TRUE(ended) << ScreenText(*session);
}

TEST(ProbeChildTest, TheHelperDirectoriesComeLastOnTheChildsPath) {
  // After the user's PATH: <prefix>/libexec/porthaul beside the program's
  // directory, then that directory itself.
  // The shell compares, so a long build path never wraps on the screen.
  std::string probe = PLATFORM_PROBE_BINARY;
  // For example, a probe at /b/x/bin/probe gives directory /b/x/bin and prefix /b/x. The expected
  // PATH is then "/usr/bin:/bin:/b/x/libexec/porthaul:/b/x/bin".
  std::string directory = probe.substr(0, probe.rfind('/'));
  std::string prefix = directory.substr(0, directory.rfind('/'));
  std::string expected = "/usr/bin:/bin:" + prefix + "/libexec/porthaul:" + directory;
  SessionHandle session = RunOnConsole("test \"$PATH\" = '" + expected + "' && echo path-as-expected",
                                       {{"PATH", "/usr/bin:/bin"}});
  EXPECT_TRUE(WaitForText(*session, "path-as-expected", Patience)) << ScreenText(*session);
}

TEST(ProbeChildTest, AChildThatDiesHoldingTheTerminalDoesNotStopTheProgram) {
  // An interactive bash makes its own group the terminal's foreground one.
  SessionHandle session = RunOnConsole("bash -ic 'kill -9 $$'");
  // 137 is 128 plus SIGKILL's number 9.
  EXPECT_TRUE(WaitForText(*session, "End: started 1 status 137", Patience)) << ScreenText(*session);
}

TEST(ProbeChildTest, CtrlZOnTheConsoleDrawsTheCursorRowAgainOnResume) {
  SessionHandle session = RunOnConsole("true");
  ASSERT_TRUE(WaitForText(*session, "End: started 1", Patience));
  SendBytes(*session, "\x1a");
  ASSERT_TRUE(WaitForStopped(*session, Patience));
  // Output sent before the stop is taken first, so the search from before covers only what is
  // written after SIGCONT.
  TakeOutput(*session, 100);
  size_t before = RawOutput(*session).size();
  SendSignal(*session, SIGCONT);
  EXPECT_TRUE(WaitUntil(
      *session, [&] { return RawOutput(*session).find("End: started 1", before) != std::string::npos; },
      Patience));
}

TEST(ProbeChildTest, AnInterpreterThatCannotStartIsNamedWithTheReason) {
  SessionHandle session = RunOnConsole("true", {{"COMSPEC", "/bin/no-such-interpreter"}});
  EXPECT_TRUE(WaitForText(
      *session, "porthaul: cannot start /bin/no-such-interpreter: No such file or directory", Patience))
      << ScreenText(*session);
  // Status 127 and "started 0" are reported when the interpreter itself never ran.
  EXPECT_TRUE(WaitForText(*session, "End: started 0 status 127", Patience)) << ScreenText(*session);
}

TEST(ProbeChildTest, TheInteractiveInterpreterGetsTheTerminalAndGivesItBack) {
  // PS1 gives the shell a prompt the test can wait for.
  SessionHandle session = StartProbe({{"COMSPEC", "/bin/sh"}, {"PS1", "probe$ "}});
  SendBytes(*session, "s");
  ASSERT_TRUE(WaitForText(*session, "probe$ ", Patience)) << ScreenText(*session);
  EXPECT_EQ(RowText(*session, 1).substr(0, 11), "Probe shell");
  SendBytes(*session, "echo typed-in\r");
  EXPECT_TRUE(WaitForText(*session, "typed-in", Patience));
  SendBytes(*session, "exit\r");
  EXPECT_TRUE(WaitForText(*session, "PROBE READY", Patience)) << ScreenText(*session);
  EXPECT_TRUE(ModesOf(*session).AlternateScreen);
}

// ---- A protocol peer on the far end of the terminal (lrzsz on both sides).

class PeerTransferTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in the array itself, so pattern then holds the created
    // directory's path.
    char pattern[] = "/tmp/porthaul-peer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Root = pattern;
    Near = Root + "/near";
    Far = Root + "/far";
    ASSERT_EQ(mkdir(Near.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Far.c_str(), 0755), 0);
    // The shift binds tighter than the xor, so each byte is ((i*7919)>>3)^i cut to a char. For
    // example, i=1 gives 989^1 = 988, and its low byte is 220. i*7919 stays below 800 million,
    // within int.
    for (int i = 0; i < 100000; ++i) Data += static_cast<char>((i * 7919) >> 3 ^ i);
  }
  void TearDown() override { std::system(("rm -rf '" + Root + "'").c_str()); }
  static void Write(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
  }
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  // lrzsz flushes its terminal when it ends (tcflush), which on a pseudo-
  // terminal drops its last bytes not yet read on the master side; the
  // commands run their output through a pipe so that none is lost.
  // The drivers run through DSZ, which relays the line itself: lrzsz on the
  // terminal would flush its last bytes away when it ends.
  static std::string Dsz() { return "'" + std::string(PORTHAUL_BUILD_DIRECTORY) + "/DSZ'"; }
  SessionHandle StartTransfer(const std::string& command) {
    SessionOptions options;
    options.Program = PLATFORM_PROBE_BINARY;
    options.WorkingDirectory = Near;
    options.Environment = {{"PROBE_COMMAND", command}, {"COMSPEC", std::nullopt}};
    SessionHandle session = StartSession(options);
    EXPECT_TRUE(WaitForText(*session, "PROBE READY", Patience));
    SendBytes(*session, "r");
    return session;
  }
  std::string Root, Near, Far, Data;
};

TEST_F(PeerTransferTest, TheChildSendsAndAPeerOnTheTerminalReceives) {
  Write(Near + "/data.bin", Data);
  SessionHandle session = StartTransfer(Dsz() + " sz data.bin");
  // "\x18" and "B00" are separate literals because B is a hex digit and would join the escape. The
  // bytes are matched in raw output, not on the screen.
  ASSERT_TRUE(WaitForOutput(*session,
                            "\x18"
                            "B00",
                            Patience));  // the sender's first header
  // The peer gets 60 s, longer than Patience, to move the 100000 bytes. A return of 0 is the
  // peer's success status.
  EXPECT_EQ(RunPeerOnTerminal(*session, {"rz"}, Far, 60000), 0) << PeerErrorOutput(*session);
  EXPECT_TRUE(WaitForText(*session, "End: started 1 status 0", Patience)) << ScreenText(*session);
  // A comparison inside EXPECT_TRUE keeps a mismatch from printing both 100000-byte strings.
  EXPECT_TRUE(Read(Far + "/data.bin") == Data);
}

TEST_F(PeerTransferTest, APeerOnTheTerminalSendsAndTheChildReceives) {
  Write(Far + "/data.bin", Data);
  SessionHandle session = StartTransfer(Dsz() + " rz");
  ASSERT_TRUE(WaitForOutput(*session,
                            "\x18"
                            "B01",
                            Patience));  // the receiver's first header
  EXPECT_EQ(RunPeerOnTerminal(*session, {"sz", "data.bin"}, Far, 60000), 0) << PeerErrorOutput(*session);
  EXPECT_TRUE(WaitForText(*session, "End: started 1 status 0", Patience)) << ScreenText(*session);
  EXPECT_TRUE(Read(Near + "/data.bin") == Data);
}

// ---- Ways out.

TEST(ProbeEndTest, RuntimeErrorStopPrintsItsLineOnTheNormalScreen) {
  SessionHandle session = StartProbe();
  SendBytes(*session, "e");
  ProgramEnd end = WaitForExit(*session, Patience);
  ASSERT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 101);
  EXPECT_FALSE(ModesOf(*session).AlternateScreen);
  EXPECT_TRUE(TerminalInCookedMode(*session));
  // "Runtime error 101 at " takes columns 0 to 20. The checks below expect four characters, a ':'
  // at 25, four more, and a '.' at 30, with only spaces from 31 on.
  int row = RowHolding(*session, "Runtime error 101 at ");
  ASSERT_GT(row, 0) << ScreenText(*session);
  std::string line = RowText(*session, row);
  EXPECT_EQ(line.find_first_not_of(' ', 31), std::string::npos) << line;
  EXPECT_EQ(line[25], ':');
  EXPECT_EQ(line[30], '.');
}

TEST(ProbeEndTest, QuitLeavesTheNormalScreenAsItWasAndTheKeystrokeZero) {
  SessionHandle session = StartProbe();
  SendBytes(*session, "q");
  ProgramEnd end = WaitForExit(*session, Patience);
  ASSERT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_FALSE(ModesOf(*session).AlternateScreen);
  // After quitting, the normal screen must hold nothing but spaces and line breaks.
  EXPECT_EQ(ScreenText(*session).find_first_not_of(" \n"), std::string::npos) << ScreenText(*session);
  if (geteuid() == 0) {  // where the kernel lets programs push input
    EXPECT_EQ(UnreadTerminalInput(*session), std::string(1, '\0'));
  }
}

// ---- Figures.

TEST(ProbeFiguresTest, DriveDiskArgumentsAndOwnPath) {
  // The extra argument must come back as "ARGS 1 UZ", one argument.
  SessionHandle session = StartProbe({}, {"UZ"});
  SendBytes(*session, "i");
  ASSERT_TRUE(WaitForText(*session, "DRIVE ", Patience));
  EXPECT_TRUE(WaitForText(*session, "SIZE 1 FREE 1 A -1", Patience)) << RowText(*session, 5);
  EXPECT_TRUE(WaitForText(*session, "ARGS 1 UZ", Patience)) << RowText(*session, 6);
  EXPECT_TRUE(WaitForText(*session, std::string("SELF ") + PLATFORM_PROBE_BINARY, Patience));
}

struct TerminalKindCase {
  const char* Name;
  std::map<std::string, std::optional<std::string>> Environment;
  const char* Figures;
};

class ProbeTerminalKindTest : public testing::TestWithParam<TerminalKindCase> {};

TEST_P(ProbeTerminalKindTest, DisplayToneAndMouseFollowTheTerminal) {
  SessionHandle session = StartProbe(GetParam().Environment);
  SendBytes(*session, "i");
  EXPECT_TRUE(WaitForText(*session, GetParam().Figures, Patience)) << RowText(*session, 6);
}

// Each case changes only the listed variables of the probe's environment. The expected figures are
// matched as the probe prints them.
const TerminalKindCase TerminalKindCases[] = {
    {"Xterm", {}, "MONO 0 TONE 0 MOUSE 1"},
    {"NoColorSet", {{"NO_COLOR", "1"}}, "MONO 1 TONE 0 MOUSE 1"},
    {"LinuxConsoleEntry", {{"TERM", "linux"}}, "MONO 0 TONE 0 MOUSE 0"},
    {"Vt100", {{"TERM", "vt100"}}, "MONO 1 TONE 0 MOUSE 0"},
    {"Screen", {{"TERM", "screen"}}, "MONO 0 TONE 0 MOUSE 1"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ProbeTerminalKindTest, testing::ValuesIn(TerminalKindCases),
                         [](const testing::TestParamInfo<TerminalKindCase>& p) { return p.param.Name; });

TEST(ProbeFiguresTest, BellWithoutAToneDevice) {
  SessionHandle session = StartProbe();
  SendBytes(*session, "b");
  EXPECT_TRUE(WaitUntil(
      *session, [&] { return ModesOf(*session).Bells == 1; }, Patience));
}

TEST(ProbeFiguresTest, CodePage437GlyphsOnTheScreen) {
  SessionHandle session = StartProbe();
  EXPECT_TRUE(WaitForText(*session, "GLYPHS ☺░█╔═╗←• END", Patience)) << RowText(*session, 25);
  // The probe also writes into the bottom-right cell, column 80 of row 25.
  EXPECT_EQ(CellAt(*session, 80, 25).Text, "Z");
}

}  // namespace
