// The options of the real program on a real terminal: what each call prints
// where, its status, and that only a run of the interface touches the
// terminal.
#include <gtest/gtest.h>

#include "tests/e2e/pty_harness.h"

namespace {

constexpr int Patience = 10000;  // ms: generous, for loaded CI machines

struct CommandLineCase {
  const char* Name;
  std::vector<std::string> Arguments;
  int Status;
  const char* Output;       // what standard output (the terminal) holds; "" for nothing
  const char* ErrorOutput;  // the first line of standard error; "" for nothing
  const char* Typed;        // typed once the interface has started, when it starts
};

std::vector<CommandLineCase> CommandLineCases() {
  return {
      {"ShortHelp", {"-h"}, 0, "Usage: porthaul", "", nullptr},
      {"LongHelp", {"--help"}, 0, "Usage: porthaul", "", nullptr},
      {"ShortVersion", {"-V"}, 0, "Porthaul 6.0\r\n", "", nullptr},
      {"LongVersion", {"--version"}, 0, "Porthaul 6.0\r\n", "", nullptr},
      {"UnknownShortOption", {"-x"}, 2, "", "porthaul: unknown option -x\n", nullptr},
      {"UnknownLongOption", {"--foo"}, 2, "", "porthaul: unknown option --foo\n", nullptr},
      {"OptionsEnd", {"--"}, 0, nullptr, "", "q"},
      {"KeysAfterTheOptionsEnd", {"--", "-q"}, 0, nullptr, "", ""},
      {"Keystrokes", {"iq"}, 0, nullptr, "", ""},
  };
}

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, PrintsWhereItShouldAndTouchesTheTerminalOnlyToRun) {
  const CommandLineCase& c = GetParam();
  SessionOptions options;
  options.Arguments = c.Arguments;
  options.CaptureErrorOutput = true;
  SessionHandle session = StartSession(options);
  if (c.Typed != nullptr) {
    ASSERT_TRUE(WaitForOutput(*session, "\x1b[?1049h", Patience)) << "the interface starts";
    SendBytes(*session, c.Typed);
  }
  ProgramEnd end = WaitForExit(*session, Patience);
  ASSERT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, c.Status);
  std::string error = ErrorOutput(*session);
  EXPECT_EQ(error.substr(0, error.find('\n') + 1), c.ErrorOutput) << error;
  EXPECT_EQ(error.find("Try 'porthaul --help' for more information.\n") != std::string::npos, c.Status == 2)
      << error;
  EXPECT_EQ(error.find("Usage: porthaul"), std::string::npos) << "one line, not the usage: " << error;
  const std::string& raw = RawOutput(*session);
  if (c.Typed == nullptr) {
    EXPECT_NE(raw.find(c.Output), std::string::npos) << raw;
    EXPECT_EQ(raw.empty(), *c.Output == '\0') << raw;
    EXPECT_EQ(raw.find('\x1b'), std::string::npos) << "no control sequence";
  } else {
    EXPECT_NE(raw.find("\x1b[?1049h"), std::string::npos) << "the interface ran";
    EXPECT_FALSE(ModesOf(*session).AlternateScreen);
  }
  EXPECT_TRUE(TerminalInCookedMode(*session));
}

INSTANTIATE_TEST_SUITE_P(Options, CommandLineTest, testing::ValuesIn(CommandLineCases()),
                         [](const testing::TestParamInfo<CommandLineCase>& p) { return p.param.Name; });

}  // namespace
