// The shell and the menu bar end to end: the built program in a
// pseudo-terminal, started with and without keystroke arguments.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;  // ms: generous, for loaded machines
constexpr const char* Banner = "Porthaul 6.0";
const std::string Bar = "Upload     Download     Configure     Information     System     Quit";

SessionHandle Start(const std::vector<std::string>& arguments = {}) {
  SessionOptions options;
  options.Arguments = arguments;
  options.Environment["TZ"] = "UTC";
  return StartSession(options);
}

void Settle(PtySession& session) { WaitForQuiet(session, 150, Wait); }

std::string Cells(const PtySession& session, int left, int right, int row) {
  std::string text;
  for (int col = left; col <= right; ++col) text += CellAt(session, col, row).Text;
  return text;
}

std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

void ExpectQuitLeavesACleanTerminal(PtySession& session) {
  SendBytes(session, "q");
  ProgramEnd end = WaitForExit(session, Wait);
  ASSERT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 0);
  TerminalModes modes = ModesOf(session);
  EXPECT_FALSE(modes.AlternateScreen);
  EXPECT_TRUE(modes.CursorVisible);
  EXPECT_EQ(modes.MouseReporting, 0);
  EXPECT_TRUE(TerminalInCookedMode(session));
}

// "h:mmam" of the wall clock, UTC, as the Information window shows it.
std::string ClockText(std::time_t when) {
  std::tm parts;
  gmtime_r(&when, &parts);
  int dial = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d%s", dial, parts.tm_min, parts.tm_hour >= 12 ? "pm" : "am");
  return text;
}

TEST(MenuEndToEnd, WithoutArgumentShowsDesktopBannerAndBar) {
  SessionHandle session = Start();
  ASSERT_TRUE(WaitForText(*session, Banner, Wait)) << ScreenText(*session);
  Settle(*session);
  EXPECT_EQ(Cells(*session, 7, 72, 25).substr(0, 14), "Porthaul 6.0  ");
  EXPECT_EQ(Cells(*session, 1, 6, 25), "      ");
  EXPECT_EQ(Cells(*session, 7, 75, 2), Bar) << ScreenText(*session);
  EXPECT_EQ(CellAt(*session, 1, 1).Text, "╔");
  EXPECT_EQ(CellAt(*session, 80, 3).Text, "╝");
  EXPECT_EQ(Cells(*session, 1, 80, 4), Repeat("▄", 80));
  EXPECT_EQ(Cells(*session, 1, 80, 24), Repeat("▀", 80));
  for (int row = 5; row <= 23; ++row) {
    EXPECT_EQ(Cells(*session, 1, 80, row), "█" + Repeat("░", 78) + "█") << "row " << row;
  }
  EXPECT_FALSE(ModesOf(*session).CursorVisible);
  ExpectQuitLeavesACleanTerminal(*session);
}

// The start-up check of the repeat: a terminal that answers it in time
// gets the desktop in repeats; one that never answers, or answers only
// after the check gave up (just before the first key), gets none, and the
// late answer is no keystroke. The screen is right in every case.
TEST(MenuEndToEnd, RepeatsOnlyWhereTheTerminalAnswersTheCheck) {
  using Answers = SessionOptions::PositionAnswers;
  struct Case {
    Answers answer;
    bool repeats;
    const char* name;
  } cases[] = {{Answers::AtOnce, true, "answers at once"},
               {Answers::Never, false, "never answers"},
               {Answers::Late, false, "answers late"}};
  for (const Case& c : cases) {
    SessionOptions options;
    options.Environment["TZ"] = "UTC";
    options.PositionAnswer = c.answer;
    SessionHandle session = StartSession(options);
    ASSERT_TRUE(WaitForText(*session, Banner, Wait)) << c.name;
    Settle(*session);
    for (int row = 5; row <= 23; ++row) {
      EXPECT_EQ(Cells(*session, 1, 80, row), "█" + Repeat("░", 78) + "█") << c.name << " row " << row;
    }
    const std::string& raw = RawOutput(*session);
    size_t asked = raw.find("\x1b[6n");
    ASSERT_NE(std::string::npos, asked) << c.name << ": the check was made";
    std::string frames = raw.substr(asked);
    bool repeated = false;
    for (size_t at = frames.find("\x1b["); at != std::string::npos; at = frames.find("\x1b[", at + 2)) {
      size_t end = frames.find_first_not_of("0123456789", at + 2);
      repeated = repeated || (end != std::string::npos && end > at + 2 && frames[end] == 'b');
    }
    EXPECT_EQ(c.repeats, repeated) << c.name;
    if (c.repeats) {
      // Every row starts at its own move (about 7 bytes a row), never
      // where the terminal's wrap left the cursor.
      EXPECT_LE(frames.size(), 1150u) << c.name << ": the first frame";
    }
    SendBytes(*session, "i");
    ASSERT_TRUE(WaitForText(*session, "Free", Wait)) << c.name << "\n" << ScreenText(*session);
    Settle(*session);
    EXPECT_EQ(Cells(*session, 42, 46, 4), "Time·") << c.name;
    SendKey(*session, TerminalKey::Escape);
    Settle(*session);
    ExpectQuitLeavesACleanTerminal(*session);
  }
}

TEST(MenuEndToEnd, ArgumentKeystrokesOpenABox) {
  SessionHandle session = Start({"s"});
  ASSERT_TRUE(WaitForText(*session, "Command", Wait)) << ScreenText(*session);
  Settle(*session);
  EXPECT_EQ(Cells(*session, 59, 69, 4), "► Shell   ◄");
  EXPECT_EQ(Cells(*session, 59, 69, 5), "  Command  ");
  EXPECT_EQ(CellAt(*session, 58, 3).Text, "╦");
  SendKey(*session, TerminalKey::Escape);
  Settle(*session);
  ExpectQuitLeavesACleanTerminal(*session);
}

TEST(MenuEndToEnd, ArgumentKeystrokesChooseADownload) {
  fs::path root = fs::temp_directory_path() / ("porthaul-menu-" + std::to_string(std::random_device{}()));
  fs::create_directories(root);
  fs::path recorder = root / "recorder", record = root / "recorded.txt";
  std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$2\" > '" << record.string() << "'\n";
  fs::permissions(recorder, fs::perms::owner_all);
  SessionOptions options;
  options.Arguments = {"DZ"};
  options.Environment["COMSPEC"] = recorder.string();
  options.WorkingDirectory = root.string();
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "End: ", Wait)) << ScreenText(*session);
  SendBytes(*session, " ");
  ProgramEnd end = WaitForExit(*session, Wait);
  EXPECT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 0);
  std::ifstream in(record);
  std::string command;
  std::getline(in, command);
  EXPECT_EQ(command, "DSZ rz -r");
  fs::remove_all(root);
}

TEST(MenuEndToEnd, InformationWindowShowsTheClockAndTheDrive) {
  SessionHandle session = Start();
  ASSERT_TRUE(WaitForText(*session, Banner, Wait));
  std::string before = ClockText(std::time(nullptr));
  SendBytes(*session, "i");
  ASSERT_TRUE(WaitForText(*session, "Free", Wait)) << ScreenText(*session);
  Settle(*session);
  std::string time = Cells(*session, 42, 58, 4);
  std::string after = ClockText(std::time(nullptr));
  EXPECT_EQ(time.rfind("Time·", 0), 0u) << time;
  EXPECT_TRUE(time.find(before) != std::string::npos || time.find(after) != std::string::npos)
      << time << " between " << before << " and " << after;
  EXPECT_EQ(Cells(*session, 42, 46, 6), "Drive");
  EXPECT_EQ(CellAt(*session, 58, 6).Text, ":");
  for (const char* label : {"Size", "Used", "Free"})
    EXPECT_NE(ScreenText(*session).find(label), std::string::npos) << label;
  // The window stays until a key; Esc leaves it drawn, the next pass covers it.
  SendKey(*session, TerminalKey::Escape);
  Settle(*session);
  ExpectQuitLeavesACleanTerminal(*session);
}

// Waits for the next minute of the wall clock with the window open: the
// clock on the screen follows within a second or so.
TEST(MenuEndToEnd, InformationClockChangesWhileTheWindowWaits) {
  SessionHandle session = Start({"i"});
  ASSERT_TRUE(WaitForText(*session, "Free", Wait)) << ScreenText(*session);
  Settle(*session);
  std::string shown = Cells(*session, 50, 58, 4);
  ASSERT_TRUE(WaitForTextGone(*session, shown, 65000)) << ScreenText(*session);
  std::time_t seen = std::time(nullptr);
  std::tm parts;
  gmtime_r(&seen, &parts);
  EXPECT_LE(parts.tm_sec, 2) << "the clock changed late";
  std::string now = Cells(*session, 50, 58, 4);
  EXPECT_NE(now.find(ClockText(seen)), std::string::npos) << now;
  ExpectQuitLeavesACleanTerminal(*session);
}

}  // namespace
