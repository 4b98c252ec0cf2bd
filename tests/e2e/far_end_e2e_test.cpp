// What the far end of a line sends after its transfer, the start-up check's
// answers that come late, and the ending signals when the terminal takes no
// output: end to end in a pseudo-terminal, through the probe program and
// the real program with DSZ.
#include <signal.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;  // ms: generous, for loaded machines

// A far end that goes on talking: one piece every TalkStepUs, TalkPieces
// pieces, so that it talks on well past the driver's end (the driver ends
// DriverTailSeconds after it says so).
constexpr int TalkPieces = 24;
constexpr useconds_t TalkStepUs = 50000;
constexpr const char* DriverTailSeconds = "0.5";

const std::string ZfinHeader =
    "**\x18"
    "B0800000000022d\r\x8a\x11";
const std::string ZrqinitHeader =
    "rz\r**\x18"
    "B00000000000000\r\x8a\x11";
const std::string Cancel = std::string(10, '\x18') + std::string(10, '\b');
const std::string ShellLine = "echo LEFTOVER-RAN\r";

struct TalkCase {
  const char* Name;
  std::string Piece;  // what the far end sends each time
};

void PrintTo(const TalkCase& c, std::ostream* out) { *out << c.Name; }

const TalkCase TalkCases[] = {
    {"ZmodemHeaders", ZfinHeader + "OO"},
    {"Cancels", Cancel},
    {"CtrlZPadding", std::string(16, '\x1a')},
    {"CtrlBackslash", "\x1c"},
    {"CtrlC", "\x03"},
    {"ShellLine", ShellLine},
    {"AllOfThem", ZfinHeader + "\x1a\x1c\x03" + Cancel + ShellLine},
};

void Talk(PtySession& session, const std::string& piece) {
  for (int i = 0; i < TalkPieces; ++i) {
    SendBytes(session, piece);
    usleep(TalkStepUs);
  }
}

// Nothing of the far end's talk shows on the screen or in what scrolled off.
void ExpectNoEcho(const PtySession& session) {
  std::string all = ScreenText(session);
  for (const std::string& line : ScrolledLines(session)) all += "\n" + line;
  for (const char* echoed : {"LEFTOVER", "^Z", "^\\", "^C", "^X", "B08000", "OO"})
    EXPECT_EQ(all.find(echoed), std::string::npos) << echoed << " shows:\n" << all;
}

// After the program's end the next reader of the terminal (the user's
// shell) finds only the keystroke the exit sequence leaves.
void ExpectOnlyTheExitKeystrokeLeft(PtySession& session) {
  std::string left = UnreadTerminalInput(session);
  EXPECT_TRUE(left.empty() || left == std::string(1, '\0'))
      << "left for the shell: " << left.size() << " bytes";
}

SessionHandle StartProbe(std::map<std::string, std::optional<std::string>> environment,
                         SessionOptions::PositionAnswers answers = SessionOptions::PositionAnswers::AtOnce) {
  SessionOptions options;
  options.Program = PLATFORM_PROBE_BINARY;
  options.Environment = std::move(environment);
  options.PositionAnswer = answers;
  SessionHandle session = StartSession(options);
  EXPECT_TRUE(WaitForText(*session, "PROBE READY", Wait)) << ScreenText(*session);
  return session;
}

// ---- A far end that talks on after the driver.

class FarEndTalksOnTest : public testing::TestWithParam<TalkCase> {};

// The driver sets its own modes (no echo, no signal characters) and ends
// while the far end talks on; none of it is echoed, signals the program,
// becomes the key of the end line, or is left for the shell.
TEST_P(FarEndTalksOnTest, AfterAChildNothingIsEchoedSignalledTakenAsAKeyOrLeftForTheShell) {
  std::string driver =
      std::string("stty -echo -icanon -isig; echo DRIVER-ENDING; sleep ") + DriverTailSeconds;
  SessionHandle session = StartProbe({{"PROBE_COMMAND", driver}, {"COMSPEC", std::nullopt}});
  SendBytes(*session, "r");
  ASSERT_TRUE(WaitForText(*session, "DRIVER-ENDING", Wait)) << ScreenText(*session);
  Talk(*session, GetParam().Piece);
  ASSERT_TRUE(WaitForText(*session, "End: started 1 status 0", Wait)) << ScreenText(*session);
  WaitForQuiet(*session, 300, Wait);
  ExpectNoEcho(*session);
  SendBytes(*session, "x");  // the key of the end line is the user's
  ASSERT_TRUE(WaitForText(*session, "BACK ON KEY 120 45", Wait)) << ScreenText(*session);
  SendBytes(*session, "q");
  ProgramEnd end = WaitForExit(*session, Wait);
  ASSERT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_TRUE(TerminalInCookedMode(*session));
  ExpectOnlyTheExitKeystrokeLeft(*session);
}

INSTANTIATE_TEST_SUITE_P(Pieces, FarEndTalksOnTest, testing::ValuesIn(TalkCases),
                         [](const testing::TestParamInfo<TalkCase>& p) { return p.param.Name; });

struct Tree {
  fs::path Root, Home, Bin;
  Tree() {
    Root = fs::canonical(fs::temp_directory_path()) / ("ph-far-" + std::to_string(std::random_device{}()));
    Home = Root / "home";
    Bin = Root / "bin";
    fs::create_directories(Home);
    fs::create_directories(Bin);
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
};

// The whole way: a Zmodem download through DSZ, whose driver (a stand-in
// rz) ends while the far end talks on. DSZ's summary, the end stamp and its
// key are the user's; after the program nothing is left for the shell.
TEST(FarEndTalksOnEndToEnd, ADownloadsLeftoversNeverReachTheEndStampOrTheShell) {
  Tree tree;
  std::ofstream(tree.Bin / "rz") << "#!/bin/sh\necho DRIVER-RUNNING\nsleep 0.3\n";
  fs::permissions(tree.Bin / "rz", fs::perms::owner_all);
  SessionOptions options;
  options.Arguments = {"DZ"};  // Download, Zmodem: "DSZ rz -r"
  options.Environment["COMSPEC"] = std::nullopt;
  options.Environment["PATH"] = tree.Bin.string() + ":" + std::getenv("PATH");
  options.Environment["DSZLOG"] = std::nullopt;
  options.WorkingDirectory = tree.Home.string();
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "DRIVER-RUNNING", Wait)) << ScreenText(*session);
  Talk(*session, ZfinHeader + "OO\x1a\x1c\x03" + ShellLine);
  ASSERT_TRUE(WaitForText(*session, "press a key...", Wait)) << ScreenText(*session);
  WaitForQuiet(*session, 300, Wait);
  ExpectNoEcho(*session);
  EXPECT_FALSE(WaitForExit(*session, 0).Ended) << "a byte of the far end was taken for the key";
  SendBytes(*session, " ");
  ProgramEnd end = WaitForExit(*session, Wait);
  ASSERT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_EQ(end.Signal, 0);
  EXPECT_TRUE(TerminalInCookedMode(*session));
  ExpectOnlyTheExitKeystrokeLeft(*session);
}

// A sender started after the driver gave up (the user took long in the
// far end's file choice) is answered with cancels, and its "rz" and header
// are no key for the end line.
TEST(FarEndTalksOnEndToEnd, ASenderStartedLateIsCancelledAndIsNoKey) {
  SessionHandle session = StartProbe({{"PROBE_COMMAND", "true"}, {"COMSPEC", std::nullopt}});
  SendBytes(*session, "r");
  ASSERT_TRUE(WaitForText(*session, "End: started 1 status 0", Wait)) << ScreenText(*session);
  WaitForQuiet(*session, 300, Wait);
  size_t before = RawOutput(*session).size();
  SendBytes(*session, ZrqinitHeader);
  ASSERT_TRUE(WaitForOutput(*session, std::string(8, '\x18') + std::string(8, '\b'), Wait));
  EXPECT_NE(RawOutput(*session).find('\x18', before), std::string::npos);
  WaitForQuiet(*session, 300, Wait);
  EXPECT_EQ(ScreenText(*session).find("BACK ON KEY"), std::string::npos) << ScreenText(*session);
  SendBytes(*session, "x");
  ASSERT_TRUE(WaitForText(*session, "BACK ON KEY 120 45", Wait)) << ScreenText(*session);
}

// ---- The start-up check's answers, late.

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The answers the check asked for, the first split after its ESC.
void AnswerLate(PtySession& session) {
  size_t asked = CountOf(RawOutput(session), "\x1b[6n");
  ASSERT_GT(asked, 0u);
  SendBytes(session, "\x1b");
  usleep(80000);  // the rest 80 ms later, as a slow line delivers it
  SendBytes(session, "[2;1R");
  for (size_t i = 1; i < asked; ++i) SendBytes(session, "\x1b[3;1R");
}

TEST(LateAnswerEndToEnd, ASplitAnswerIsNoKey) {
  SessionHandle session = StartProbe({}, SessionOptions::PositionAnswers::Never);
  AnswerLate(*session);
  SendBytes(*session, "x");
  ASSERT_TRUE(WaitForText(*session, "KEY 120 45 #1", Wait)) << ScreenText(*session);
  EXPECT_EQ(ScreenText(*session).find("KEY 27"), std::string::npos);
}

TEST(LateAnswerEndToEnd, AnEscapeNotFollowedByAnAnswerIsStillEscape) {
  SessionHandle session = StartProbe({}, SessionOptions::PositionAnswers::Never);
  SendBytes(*session, "\x1b");
  usleep(80000);
  SendBytes(*session, "x");
  ASSERT_TRUE(WaitForText(*session, "KEY 120 45 #2", Wait)) << "Esc, then x:\n" << ScreenText(*session);
}

// A child started at once (the keystroke arguments of a transfer) gets
// none of the answers still on their way.
TEST(LateAnswerEndToEnd, NoAnswerReachesAChildStartedAtOnce) {
  const char* reader = "stty -icanon -echo min 0 time 5; printf 'GOT['; cat -v; printf ']\\n'";
  SessionHandle session = StartProbe({{"PROBE_COMMAND", reader}, {"COMSPEC", std::nullopt}},
                                     SessionOptions::PositionAnswers::Never);
  SendBytes(*session, "r");
  AnswerLate(*session);
  ASSERT_TRUE(WaitForText(*session, "End: started 1", Wait)) << ScreenText(*session);
  EXPECT_NE(ScreenText(*session).find("GOT[]"), std::string::npos) << ScreenText(*session);
}

// ---- Ending signals.

// The system call the program sleeps in, from /proc (-1 when unknown).
long SystemCallOf(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  file >> number;
  return number;
}

// Waits until the program waits to write (in write itself, or in ppoll for
// room) with its output unread.
bool BlockedOnOutput(PtySession& session, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    long call = SystemCallOf(ProgramProcessId(session));
    if (call == SYS_write || call == SYS_ppoll) return true;
    usleep(10000);
  }
  return false;
}

struct EndingCase {
  const char* Name;
  int Signal;
  int Status;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.Name; }

class EndingSignalTest : public testing::TestWithParam<EndingCase> {};

// Nobody reads the terminal: the program's repaints fill it, and it waits
// to write. The signal still ends it, with its line settings as found.
TEST_P(EndingSignalTest, EndsTheProgramWhileTheTerminalTakesNoOutput) {
  SessionOptions options;
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "Porthaul 6.0", Wait)) << ScreenText(*session);
  WaitForQuiet(*session, 300, Wait);
  for (int i = 0; i < 400 && SystemCallOf(ProgramProcessId(*session)) != SYS_write &&
                  SystemCallOf(ProgramProcessId(*session)) != SYS_ppoll;
       ++i) {
    ResizeTerminal(*session, i % 2 == 0 ? 100 : 80, 25);  // each a repaint of the whole screen
    usleep(2000);
  }
  ASSERT_TRUE(BlockedOnOutput(*session, Wait)) << "the program never waited to write";
  SendSignal(*session, GetParam().Signal);
  ProgramEnd end = WaitForExitWithoutReading(*session, Wait);
  ASSERT_TRUE(end.Ended) << "still running";
  EXPECT_EQ(end.ExitCode, GetParam().Status);
  EXPECT_TRUE(TerminalInCookedMode(*session));
}

const EndingCase EndingCases[] = {
    {"Term", SIGTERM, 128 + SIGTERM}, {"HangUp", SIGHUP, 128 + SIGHUP}, {"Interrupt", SIGINT, 130}};

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, testing::ValuesIn(EndingCases),
                         [](const testing::TestParamInfo<EndingCase>& p) { return p.param.Name; });

// Whether signalNumber waits to be taken by the process (/proc's ShdPnd).
bool SignalPending(int pid, int signalNumber) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(file, line))
    if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0)
      if ((std::stoull(line.substr(7), nullptr, 16) >> (signalNumber - 1)) & 1) return true;
  return false;
}

// Tens of thousands of resizes while the program does not look (the
// probe's pause), then SIGTERM: it is not lost among them.
TEST(SignalFloodEndToEnd, TheEndingSignalAfterAFloodOfResizesEndsTheProgram) {
  SessionHandle session = StartProbe({});
  SendBytes(*session, "p");
  ASSERT_TRUE(WaitForText(*session, "PAUSED", Wait)) << ScreenText(*session);
  // One resize at a time, each sent once the last has been taken (no
  // longer pending), so that none merges with the next: more of them than
  // a pipe holds bytes.
  pid_t program = ProgramProcessId(*session);
  for (int i = 0; i < 70000; ++i) {
    ASSERT_EQ(kill(program, SIGWINCH), 0);
    while (SignalPending(program, SIGWINCH)) sched_yield();
  }
  SendSignal(*session, SIGTERM);
  SendBytes(*session, "x");  // ends the pause: the platform looks again
  ProgramEnd end = WaitForExit(*session, Wait);
  ASSERT_TRUE(end.Ended) << ScreenText(*session);
  EXPECT_EQ(end.ExitCode, 128 + SIGTERM);
  EXPECT_TRUE(TerminalInCookedMode(*session));
}

}  // namespace
