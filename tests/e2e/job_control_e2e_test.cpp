// Porthaul as a job of a real job-control shell: Ctrl-Z and fg through a
// wrapper script, signals that arrive together while the program is busy,
// signals that arrive while a child program runs, and a hang-up while it
// waits for a larger window.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <ostream>
#include <string>

#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;  // ms: generous, for loaded machines
constexpr const char* Banner = "Porthaul 6.0";

// A scratch directory, removed afterwards.
struct Scratch {
  fs::path Root;
  Scratch() {
    Root = fs::canonical(fs::temp_directory_path()) / ("ph-jobs-" + std::to_string(std::random_device{}()));
    fs::create_directories(Root);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
  fs::path Script(const std::string& name, const std::string& body) const {
    fs::path path = Root / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
};

// Fields of /proc/<pid>/stat after the command name: state, ppid, pgrp, session.
struct ProcessState {
  bool Found = false;
  std::string Name;
  char State = '?';
  int Group = 0;
  int Session = 0;
  int TerminalForeground = 0;  // the foreground group of its terminal
};

ProcessState StateOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  size_t open = text.find('('), close = text.rfind(')');
  ProcessState state;
  if (open == std::string::npos || close == std::string::npos) return state;
  state.Found = true;
  state.Name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 2));
  int parent = 0, terminal = 0;
  rest >> state.State >> parent >> state.Group >> state.Session >> terminal >> state.TerminalForeground;
  return state;
}

// The process of the given program name in the same terminal session as
// pid (its shell).
int ProgramBeside(int pid, const std::string& program) {
  int session = StateOf(pid).Session;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessState state = StateOf(std::stoi(name));
    if (state.Found && state.Name == program && state.Session == session) return std::stoi(name);
  }
  return 0;
}

int PorthaulBeside(int pid) { return ProgramBeside(pid, "porthaul"); }

// True once pid has taken every signal sent to it (none pending) and
// sleeps again.
bool SignalsTaken(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  bool pending = false;
  char state = '?';
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string field, value;
    fields >> field >> value;
    if (field == "SigPnd:" || field == "ShdPnd:")
      pending = pending || value.find_first_not_of('0') != std::string::npos;
    if (field == "State:" && !value.empty()) state = value[0];
  }
  return !pending && state == 'S';
}

// WaitUntil for conditions outside the terminal (process states, files): it
// looks again every 50 ms, not only when the program writes.
bool Eventually(PtySession& session, const std::function<bool()>& condition, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50)
    if (WaitUntil(session, condition, 50)) return true;
  return condition();
}

bool FullScreenShows(PtySession& session, const std::string& text) {
  return ModesOf(session).AlternateScreen && ScreenText(session) == text;
}

// Ctrl-Z reaches the wrapper and Porthaul together; the shell takes the
// terminal back as soon as the wrapper has stopped, often before Porthaul
// has restored the terminal. Every fg must bring the screen back.
TEST(JobControlEndToEnd, CtrlZAndFgTenTimesThroughAWrapperScriptRepaintEveryTime) {
  Scratch scratch;
  fs::path wrapper = scratch.Script("wrapper", "'" + PorthaulBinary() + "'\necho wrapper-ended\n");
  SessionOptions options;
  options.Program = "/bin/bash";
  options.Arguments = {"--norc", "--noprofile", "-i"};
  options.Environment["PS1"] = "shell$ ";
  options.Environment["HISTFILE"] = "/dev/null";
  options.WorkingDirectory = scratch.Root.string();
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "shell$", Wait)) << ScreenText(*session);
  SendBytes(*session, "/bin/sh " + wrapper.string() + "\r");
  ASSERT_TRUE(WaitForText(*session, Banner, Wait)) << ScreenText(*session);
  WaitForQuiet(*session, 300, Wait);
  std::string menu = ScreenText(*session);
  int porthaul = PorthaulBeside(ProgramProcessId(*session));
  ASSERT_NE(porthaul, 0);
  for (int cycle = 1; cycle <= 10; ++cycle) {
    SendBytes(*session, "\x1a");
    ASSERT_TRUE(Eventually(
        *session,
        [&] {
          return StateOf(porthaul).State == 'T' && !ModesOf(*session).AlternateScreen &&
                 ModesOf(*session).MouseReporting == 0;
        },
        Wait))
        << "cycle " << cycle << ": not stopped with the terminal restored, state " << StateOf(porthaul).State
        << "\n"
        << ScreenText(*session);
    int shell = ProgramProcessId(*session);
    ASSERT_TRUE(Eventually(
        *session, [&] { return StateOf(shell).TerminalForeground == shell; }, Wait))
        << "cycle " << cycle << ": the shell did not take the terminal back";
    SendBytes(*session, "fg\r");
    ASSERT_TRUE(WaitUntil(
        *session, [&] { return FullScreenShows(*session, menu); }, Wait))
        << "cycle " << cycle << ": not repainted, state " << StateOf(porthaul).State << "\n"
        << ScreenText(*session);
    EXPECT_NE(StateOf(porthaul).State, 'T') << "cycle " << cycle;
  }
  SendBytes(*session, "q");
  ASSERT_TRUE(WaitForText(*session, "wrapper-ended", Wait)) << ScreenText(*session);
  EXPECT_FALSE(ModesOf(*session).AlternateScreen);
}

// Continued in the background (bg), Porthaul leaves the terminal to the
// shell: it takes nothing back and draws nothing until fg brings it to the
// foreground, and then repaints.
TEST(JobControlEndToEnd, ContinuedInTheBackgroundItWaitsForTheForeground) {
  SessionOptions options;
  options.Program = "/bin/bash";
  options.Arguments = {"--norc", "--noprofile", "-i"};
  options.Environment["PS1"] = "shell$ ";
  options.Environment["HISTFILE"] = "/dev/null";
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "shell$", Wait)) << ScreenText(*session);
  SendBytes(*session, "set -b; '" + PorthaulBinary() + "'\r");  // -b: job news at once
  ASSERT_TRUE(WaitForText(*session, Banner, Wait)) << ScreenText(*session);
  WaitForQuiet(*session, 300, Wait);
  std::string menu = ScreenText(*session);
  int shell = ProgramProcessId(*session);
  int porthaul = PorthaulBeside(shell);
  ASSERT_NE(porthaul, 0);
  SendBytes(*session, "\x1a");
  ASSERT_TRUE(Eventually(
      *session, [&] { return StateOf(porthaul).State == 'T' && StateOf(shell).TerminalForeground == shell; },
      Wait))
      << ScreenText(*session);
  SendBytes(*session, "bg\r");
  // Continued, it finds itself in the background and stops again.
  auto stops = [&] {
    std::string text = ScreenText(*session);
    int count = 0;
    for (size_t at = text.find("Stopped"); at != std::string::npos; at = text.find("Stopped", at + 1))
      ++count;
    return count;
  };
  ASSERT_TRUE(WaitUntil(
      *session, [&] { return stops() == 2; }, Wait))
      << ScreenText(*session);
  EXPECT_EQ(StateOf(porthaul).State, 'T');
  WaitForQuiet(*session, 300, Wait);
  EXPECT_FALSE(ModesOf(*session).AlternateScreen);
  EXPECT_EQ(ModesOf(*session).MouseReporting, 0);
  EXPECT_EQ(StateOf(shell).TerminalForeground, shell);
  SendBytes(*session, "fg\r");
  EXPECT_TRUE(Eventually(
      *session, [&] { return FullScreenShows(*session, menu); }, Wait))
      << ScreenText(*session);
  SendBytes(*session, "q");
  EXPECT_TRUE(WaitForTextGone(*session, Banner, Wait));
}

// ---- Signals that arrive together while the program is busy.

// The probe as the foreground job of a job-control shell that prints its
// exit status, paused outside the platform: the signals a test sends are
// noted by the handlers one by one and acted on in one batch when a byte
// from the terminal ends the pause.
class SignalBatchTest : public testing::Test {
 protected:
  void SetUp() override {
    SessionOptions options;
    options.Program = "/bin/bash";
    options.Arguments = {"--norc", "--noprofile", "-i"};
    options.Environment["PS1"] = "shell$ ";
    options.Environment["HISTFILE"] = "/dev/null";
    Session = StartSession(options);
    ASSERT_TRUE(WaitForText(*Session, "shell$", Wait)) << ScreenText(*Session);
    SendBytes(*Session, std::string("'") + PLATFORM_PROBE_BINARY + "'; echo probe-status=$?\r");
    ASSERT_TRUE(WaitForText(*Session, "PROBE READY", Wait)) << ScreenText(*Session);
    Probe = ProgramBeside(ProgramProcessId(*Session), "platform_probe");
    ASSERT_NE(Probe, 0);
    SendBytes(*Session, "p");
    ASSERT_TRUE(WaitForText(*Session, "PAUSED", Wait)) << ScreenText(*Session);
  }
  // Sends the signal to the probe alone and waits until its handler has it.
  void Send(int signalNumber) {
    kill(Probe, signalNumber);
    ASSERT_TRUE(Eventually(
        *Session, [&] { return SignalsTaken(Probe); }, Wait))
        << "signal " << signalNumber << " not taken, state " << StateOf(Probe).State;
  }
  void EndThePause() { SendBytes(*Session, "x"); }

  SessionHandle Session{nullptr, nullptr};  // started by SetUp
  int Probe = 0;
};

// An ending signal ends the program even when a stop came before it in the
// same batch: it is not stopped first, waiting for a continue to end.
TEST_F(SignalBatchTest, AnEndingSignalBehindAStopEndsTheProgramWithoutStoppingIt) {
  Send(SIGTSTP);
  Send(SIGTERM);
  EndThePause();
  EXPECT_TRUE(WaitForText(*Session, "probe-status=143", Wait)) << "state " << StateOf(Probe).State << "\n"
                                                               << ScreenText(*Session);
  EXPECT_FALSE(ModesOf(*Session).AlternateScreen);
}

// The shell continued the job before the program acted on its stop (as
// when Ctrl-Z reaches a wrapper first and fg follows at once): the stop is
// over, so the program takes the terminal back and goes on; it does not
// stop a second time with nobody to continue it.
TEST_F(SignalBatchTest, AStopTheShellAlreadyContinuedDoesNotStopTheProgramAgain) {
  Send(SIGTSTP);
  Send(SIGCONT);
  EndThePause();
  EXPECT_TRUE(WaitUntil(
      *Session,
      [&] {
        std::string screen = ScreenText(*Session);
        return ModesOf(*Session).AlternateScreen && screen.find("PAUSE OVER") != std::string::npos &&
               screen.find("KEY 120") != std::string::npos;
      },
      Wait))
      << "state " << StateOf(Probe).State << "\n"
      << ScreenText(*Session);
  EXPECT_NE(StateOf(Probe).State, 'T');
  SendBytes(*Session, "q");
  EXPECT_TRUE(WaitForText(*Session, "probe-status=0", Wait)) << ScreenText(*Session);
}

// ---- Signals while a child program runs.

struct ChildSignalCase {
  const char* Name;
  int Signal;
  bool ChildIgnoresIt;
  int Status;
};

void PrintTo(const ChildSignalCase& c, std::ostream* out) { *out << c.Name; }

class ChildSignalTest : public testing::TestWithParam<ChildSignalCase> {};

// The child (the command interpreter of a download) writes its pid and then
// sleeps, ignoring the signal or not. Porthaul passes the signal on and ends
// when the child has ended, or gives up on it after 5 seconds.
TEST_P(ChildSignalTest, EndsPorthaulWithinSixSecondsAndRestoresTheTerminal) {
  const ChildSignalCase& c = GetParam();
  Scratch scratch;
  fs::path pidFile = scratch.Root / "child.pid";
  std::string trap = c.ChildIgnoresIt ? "trap '' TERM HUP\n" : "";
  // The signal may come as soon as the pid is there: the trap is set before.
  fs::path child = scratch.Script("interpreter", trap + "echo $$ > '" + pidFile.string() + ".tmp'\nmv '" +
                                                     pidFile.string() + ".tmp' '" + pidFile.string() +
                                                     "'\nexec sleep 30\n");
  SessionOptions options;
  options.Arguments = {"DZ"};  // a Zmodem download: the interpreter runs the driver
  options.Environment["COMSPEC"] = child.string();
  options.WorkingDirectory = scratch.Root.string();
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(Eventually(
      *session, [&] { return fs::exists(pidFile); }, Wait))
      << ScreenText(*session);
  int childPid = 0;
  std::ifstream(pidFile) >> childPid;
  ASSERT_GT(childPid, 0);
  auto sent = std::chrono::steady_clock::now();
  SendSignal(*session, c.Signal);
  ProgramEnd end = WaitForExit(*session, 6000);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  bool childLives = StateOf(childPid).Found && StateOf(childPid).State != 'Z';
  kill(childPid, SIGKILL);
  ASSERT_TRUE(end.Ended) << "still running after 6 s";
  EXPECT_EQ(end.ExitCode, c.Status);
  EXPECT_EQ(childLives, c.ChildIgnoresIt) << "the signal was not passed on";
  if (!c.ChildIgnoresIt) {
    EXPECT_LT(took.count(), 4000) << "waited although the child had ended";
  }
  TakeOutput(*session, 100);
  TerminalModes modes = ModesOf(*session);
  EXPECT_FALSE(modes.AlternateScreen);
  EXPECT_EQ(modes.MouseReporting, 0);
  EXPECT_TRUE(modes.CursorVisible);
  EXPECT_TRUE(TerminalInCookedMode(*session));
}

const ChildSignalCase ChildSignalCases[] = {
    {"SigtermChildIgnoresIt", SIGTERM, true, 143},
    {"SighupChildIgnoresIt", SIGHUP, true, 129},
    {"SigtermChildEndsByIt", SIGTERM, false, 143},
};

INSTANTIATE_TEST_SUITE_P(Signals, ChildSignalTest, testing::ValuesIn(ChildSignalCases),
                         [](const testing::TestParamInfo<ChildSignalCase>& p) { return p.param.Name; });

// ---- Hang-up while the screen is too small.

TEST(JobControlEndToEnd, HangUpWhileWaitingForALargerWindowIsStatus129) {
  SessionOptions options;
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, Banner, Wait)) << ScreenText(*session);
  ResizeTerminal(*session, 79, 25);
  ASSERT_TRUE(WaitForText(*session, "Please make the window", Wait)) << ScreenText(*session);
  CloseTerminal(*session);
  ProgramEnd end = WaitForExit(*session, Wait);
  ASSERT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 129);
}

}  // namespace
