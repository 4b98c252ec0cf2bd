// Porthaul on a real terminal: the refusals of an unusable terminal, and
// every way out restoring the terminal (signals, end of input), Ctrl-Z and
// resume, a window made too small and large again.
#include <signal.h>

#include <gtest/gtest.h>

#include "tests/e2e/pty_harness.h"

namespace {

constexpr int Patience = 10000;  // ms: generous, for loaded CI machines

std::string ProbeBinary() { return PLATFORM_PROBE_BINARY; }

// Waits until the program has taken the terminal and drawn its screen.
bool WaitForFullScreen(PtySession& session) {
  return WaitUntil(
      session,
      [&] {
        TerminalModes modes = ModesOf(session);
        return modes.AlternateScreen && modes.MouseReporting != 0 && !ScreenText(session).empty() &&
               ScreenText(session).find_first_not_of(" \n") != std::string::npos;
      },
      Patience);
}

void ExpectTerminalRestored(const PtySession& session) {
  TerminalModes modes = ModesOf(session);
  EXPECT_FALSE(modes.AlternateScreen);
  EXPECT_EQ(modes.MouseReporting, 0);
  EXPECT_TRUE(modes.CursorVisible);
  EXPECT_TRUE(TerminalInCookedMode(session));
  const std::string& raw = RawOutput(session);
  size_t mouseOn = raw.rfind("\x1b[?1000h");
  size_t mouseOff = raw.rfind("\x1b[?1000l");
  EXPECT_NE(mouseOff, std::string::npos);
  EXPECT_TRUE(mouseOn == std::string::npos || mouseOff > mouseOn);
}

// ---- Refusals: one line on stderr, status 2, nothing sent, settings kept.

struct RefusalCase {
  const char* Name;
  SessionOptions Options;
  const char* Reason;              // a word the line must hold
  const char* Unwanted = nullptr;  // advice the line must not give
};

SessionOptions With(std::map<std::string, std::optional<std::string>> environment, int columns = 80,
                    int rows = 25) {
  SessionOptions options;
  options.Environment = std::move(environment);
  options.Columns = columns;
  options.Rows = rows;
  return options;
}

std::vector<RefusalCase> RefusalCases() {
  SessionOptions noInput, noOutput;
  noInput.InputFromNullDevice = true;
  noOutput.OutputToNullDevice = true;
  return {
      {"StandardInputNotATerminal", noInput, "terminal"},
      {"StandardOutputNotATerminal", noOutput, "terminal"},
      {"TermUnset", With({{"TERM", std::nullopt}}), "TERM"},
      {"TermEmpty", With({{"TERM", ""}}), "TERM"},
      {"TermDumb", With({{"TERM", "dumb"}}), "cursor"},
      {"TermUnknown", With({{"TERM", "no-such-terminal-type"}}), "not known"},
      {"NarrowerThan80", With({}, 79, 25), "80 x 23"},
      {"LowerThan23", With({{"TMUX", std::nullopt}}, 80, 22), "stty rows 25 cols 80"},
      {"LowerThan23InTmux", With({{"TMUX", "/tmp/tmux-1000/default,4242,0"}}, 80, 22), "tmux set status off",
       "stty"},
      {"NarrowerThan80InTmux", With({{"TMUX", "/tmp/tmux-1000/default,4242,0"}}, 79, 24),
       "tmux resize-pane -Z", "status"},
      {"SplitPaneInTmux", With({{"TMUX", "/tmp/tmux-1000/default,4242,0"}}, 80, 11), "tmux resize-pane -Z",
       "status"},
  };
}

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, OneLineOnStandardErrorStatus2AndTheTerminalUntouched) {
  SessionOptions options = GetParam().Options;
  options.CaptureErrorOutput = true;
  SessionHandle session = StartSession(options);
  ProgramEnd end = WaitForExit(*session, Patience);
  ASSERT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 2);
  std::string error = ErrorOutput(*session);
  EXPECT_EQ(error.rfind("porthaul: ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
  EXPECT_NE(error.find(GetParam().Reason), std::string::npos) << error;
  if (GetParam().Unwanted != nullptr) {
    EXPECT_EQ(error.find(GetParam().Unwanted), std::string::npos) << error;
  }
  EXPECT_EQ(RawOutput(*session), "");
  EXPECT_TRUE(TerminalInCookedMode(*session));
}

// On the terminal itself the refusal breaks between words at its width:
// its rows, joined, are the line standard error gets elsewhere.
TEST(Refusal, OnTheTerminalTheLineBreaksBetweenWords) {
  for (int columns : {79, 50}) {
    SessionOptions options = With({{"TMUX", "/tmp/tmux-1000/default,4242,0"}}, columns, 24);
    options.CaptureErrorOutput = true;
    SessionHandle piped = StartSession(options);
    ASSERT_TRUE(WaitForExit(*piped, Patience).Ended);
    std::string line = ErrorOutput(*piped);
    ASSERT_FALSE(line.empty());
    line.pop_back();  // its line end
    ASSERT_GT(line.size(), static_cast<size_t>(columns));
    options.CaptureErrorOutput = false;
    SessionHandle shown = StartSession(options);
    ASSERT_TRUE(WaitForExit(*shown, Patience).Ended);
    TakeOutput(*shown, 100);
    std::string joined;
    for (int row = 1; row <= 24; ++row) {
      std::string text = RowText(*shown, row);
      text.erase(text.find_last_not_of(' ') + 1);
      if (text.empty()) continue;
      joined += (joined.empty() ? "" : " ") + text;
    }
    EXPECT_EQ(line, joined) << columns << " columns:\n" << ScreenText(*shown);
  }
}

INSTANTIATE_TEST_SUITE_P(UnusableTerminals, RefusalTest, testing::ValuesIn(RefusalCases()),
                         [](const testing::TestParamInfo<RefusalCase>& p) { return p.param.Name; });

// ---- Ways out.

struct EndCase {
  const char* Name;
  const char* Bytes;  // typed, or empty to send Signal
  int Signal;
  int Status;
};

class EndingTest : public testing::TestWithParam<std::tuple<std::string, EndCase>> {};

TEST_P(EndingTest, EndsWithTheTerminalRestored) {
  const auto& [program, ending] = GetParam();
  SessionOptions options;
  options.Program = program;
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForFullScreen(*session)) << ScreenText(*session);
  if (ending.Bytes[0] != '\0') {
    SendBytes(*session, ending.Bytes);
  } else {
    SendSignal(*session, ending.Signal);
  }
  ProgramEnd end = WaitForExit(*session, Patience);
  ASSERT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, ending.Status);
  ExpectTerminalRestored(*session);
}

// The same way out taken while the program is still in its start-up check,
// between asking the terminal for cursor positions and reading the
// answers: the program is held there (stopped, as a busy machine would
// hold it) with the answers not yet sent; a typed key then reaches the
// terminal just behind them, and the signal character empties the input
// queue, answers and all.
TEST_P(EndingTest, EndsWithTheTerminalRestoredWhenItComesDuringTheStartUpCheck) {
  const auto& [program, ending] = GetParam();
  SessionOptions options;
  options.Program = program;
  options.PositionAnswer = SessionOptions::PositionAnswers::Late;
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForOutput(*session, "\x1b[6n", Patience)) << ScreenText(*session);
  SendSignal(*session, SIGSTOP);
  ASSERT_TRUE(WaitForStopped(*session, Patience));
  if (ending.Bytes[0] != '\0') {
    SendBytes(*session, ending.Bytes);  // the held answers go first
  } else {
    SendSignal(*session, ending.Signal);
  }
  SendSignal(*session, SIGCONT);
  ProgramEnd end = WaitForExit(*session, Patience);
  ASSERT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, ending.Status);
  ExpectTerminalRestored(*session);
}

const EndCase EndCases[] = {
    {"CtrlC", "\x03", 0, 130},
    {"CtrlBackslash", "\x1c", 0, 131},
    {"Sigterm", "", SIGTERM, 143},
    {"Sighup", "", SIGHUP, 129},
};

INSTANTIATE_TEST_SUITE_P(Signals, EndingTest,
                         testing::Combine(testing::Values(PorthaulBinary(), ProbeBinary()),
                                          testing::ValuesIn(EndCases)),
                         [](const testing::TestParamInfo<std::tuple<std::string, EndCase>>& p) {
                           std::string program =
                               std::get<0>(p.param) == PorthaulBinary() ? "Porthaul" : "Probe";
                           return program + std::get<1>(p.param).Name;
                         });

class ProgramTest : public testing::TestWithParam<std::string> {
 protected:
  SessionHandle Start(int columns = 80, int rows = 25) {
    SessionOptions options;
    options.Program = GetParam();
    options.Columns = columns;
    options.Rows = rows;
    return StartSession(options);
  }
};

TEST_P(ProgramTest, EndOfInputEndsIt) {
  SessionHandle session = Start();
  ASSERT_TRUE(WaitForFullScreen(*session));
  CloseTerminal(*session);  // a hang-up without SIGHUP: reads give end of input
  ProgramEnd end = WaitForExit(*session, Patience);
  ASSERT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 129);
}

TEST_P(ProgramTest, CtrlZRestoresTheTerminalAndResumeRepaintsIt) {
  SessionHandle session = Start();
  ASSERT_TRUE(WaitForFullScreen(*session));
  WaitForQuiet(*session, 300, Patience);
  std::string before = ScreenText(*session);
  SendBytes(*session, "\x1a");
  ASSERT_TRUE(WaitForStopped(*session, Patience));
  TakeOutput(*session, 100);
  ExpectTerminalRestored(*session);
  SendSignal(*session, SIGCONT);
  ASSERT_TRUE(WaitForFullScreen(*session));
  EXPECT_TRUE(WaitUntil(
      *session, [&] { return ScreenText(*session) == before; }, Patience))
      << ScreenText(*session);
  EXPECT_FALSE(TerminalInCookedMode(*session));
}

TEST_P(ProgramTest, TooSmallAWindowAsksForMoreAndARestoredOneRepaints) {
  SessionHandle session = Start(100, 30);
  ASSERT_TRUE(WaitForFullScreen(*session));
  WaitForQuiet(*session, 300, Patience);
  std::string before = ScreenText(*session);
  ResizeTerminal(*session, 80, 22);
  EXPECT_TRUE(WaitForText(*session, "at least 80 x 23", Patience)) << ScreenText(*session);
  ResizeTerminal(*session, 100, 30);
  EXPECT_TRUE(WaitUntil(
      *session, [&] { return ScreenText(*session) == before; }, Patience))
      << ScreenText(*session);
}

// Letters beyond ASCII typed into the download name ("résumé.pdf") are
// refused with the error click, the terminal's bell where there is no
// speaker: the field keeps the rest, and each refusal is heard.
TEST(TypedInput, LettersAFieldCannotTakeRingTheBell) {
  SessionOptions options;
  options.Arguments = {"DX"};  // Download, Xmodem: the name is asked for
  options.Environment["COMSPEC"] = std::nullopt;
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "Enter name of file to download:", Patience)) << ScreenText(*session);
  WaitForQuiet(*session, 300, Patience);
  int bells = ModesOf(*session).Bells;
  SendBytes(*session, "r\xc3\xa9sum\xc3\xa9.pdf");
  EXPECT_TRUE(WaitForText(*session, "rsum.pdf____", Patience)) << ScreenText(*session);
  EXPECT_TRUE(WaitUntil(
      *session, [&] { return ModesOf(*session).Bells == bells + 2; }, Patience))
      << ModesOf(*session).Bells - bells << " bells";
  SendKey(*session, TerminalKey::Escape);
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramTest, testing::Values(PorthaulBinary(), ProbeBinary()),
                         [](const testing::TestParamInfo<std::string>& p) {
                           return p.param == PorthaulBinary() ? "Porthaul" : "Probe";
                         });

}  // namespace
