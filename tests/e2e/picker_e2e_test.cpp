// The file picker end to end: the built program in a pseudo-terminal, an
// upload whose files are tagged in two directories. The command interpreter
// is a recorder that keeps the command line and a copy of the list file
// (the transfer deletes the list file when the driver returns).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/e2e/program_file.h"
#include "tests/e2e/pty_harness.h"
#include "tests/support/short_temp.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;  // ms: generous, for loaded machines

void Settle(PtySession& session) { WaitForQuiet(session, 150, Wait); }

// root/home (where the program starts) holds a.txt, b.txt; root/two holds
// x.txt, y.txt; root/record keeps what the recorder saw.
struct Tree {
  fs::path Root, Home, Two, Record, Recorder;
  Tree() {
    Root = fs::canonical(ShortTemporaryRoot()) / ("ph-e2e-" + std::to_string(std::random_device{}()));
    Home = Root / "home";
    Two = Root / "two";
    Record = Root / "record";
    for (const fs::path& directory : {Home, Two, Record}) fs::create_directories(directory);
    for (const char* name : {"a.txt", "b.txt"}) std::ofstream(Home / name) << name;
    for (const char* name : {"x.txt", "y.txt"}) std::ofstream(Two / name) << name;
    Recorder = Record / "recorder";
    std::ofstream(Recorder) << "#!/bin/sh\n"
                            << "printf '%s' \"$2\" > '" << (Record / "command").string() << "'\n"
                            << "cp '" << (Home / "FILES.LST").string() << "' '" << (Record / "list").string()
                            << "'\n";
    fs::permissions(Recorder, fs::perms::owner_all);
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
};

TEST(PickerEndToEnd, BatchPickAcrossTwoDirectoriesHandsTheListFileToTheDriver) {
  Tree tree;
  SessionOptions options;
  options.Arguments = {"UZ"};  // Upload, Zmodem: the tagging picker
  options.Environment["COMSPEC"] = tree.Recorder.string();
  options.WorkingDirectory = tree.Home.string();
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "Last Tagged:", Wait)) << ScreenText(*session);
  Settle(*session);
  // home lists "..", a.txt, b.txt: tag a.txt, then ".." to the root
  SendKey(*session, TerminalKey::Down);
  SendBytes(*session, " ");
  ASSERT_TRUE(WaitForText(*session, "1: a.txt", Wait)) << ScreenText(*session);
  SendKey(*session, TerminalKey::Home);
  SendKey(*session, TerminalKey::Enter);
  // the root lists "..", HOME, RECORD, TWO: End enters two
  ASSERT_TRUE(WaitForText(*session, tree.Root.string() + "/*.*", Wait)) << ScreenText(*session);
  SendKey(*session, TerminalKey::End);
  SendKey(*session, TerminalKey::Enter);
  ASSERT_TRUE(WaitForText(*session, tree.Two.string() + "/*.*", Wait)) << ScreenText(*session);
  // tag x.txt (the highlight moves to y.txt) and accept on y.txt
  SendKey(*session, TerminalKey::Down);
  SendBytes(*session, " ");
  ASSERT_TRUE(WaitForText(*session, "2: x.txt", Wait)) << ScreenText(*session);
  SendKey(*session, TerminalKey::Enter);
  ASSERT_TRUE(WaitForText(*session, "End: ", Wait)) << ScreenText(*session);
  SendBytes(*session, " ");
  ProgramEnd end = WaitForExit(*session, Wait);
  EXPECT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 0);

  std::string command = ReadBytes(tree.Record / "command");
  std::string listPath = (tree.Home / "FILES.LST").string();
  EXPECT_EQ(command.rfind("DSZ sz -r ", 0), 0u) << command;
  EXPECT_NE(command.find("@" + listPath), std::string::npos) << command;
  EXPECT_EQ(ReadBytes(tree.Record / "list"),
            (tree.Home / "a.txt").string() + "\r\n" + (tree.Two / "x.txt").string() + "\r\n");
}

// A long list scrolled a row at a time, up and down: where the terminal
// has margins the rows move by its own scroll inside the window, and the
// screen is then the same as after a full repaint (a resize and back).
TEST(PickerEndToEnd, AScrolledListEqualsItsFullRepaint) {
  Tree tree;
  // Rows that differ in most cells, as a real list's do: a redraw of them
  // costs more than the scroll.
  std::mt19937 words(7);
  for (int i = 0; i < 30; ++i) {
    std::string name = "f" + std::to_string(10 + i);
    for (int length = 2 + static_cast<int>(words() % 5); length > 0; --length)
      name += static_cast<char>('a' + words() % 26);
    std::ofstream(tree.Home / (name + (i % 2 ? ".zip" : ".exe")))
        << std::string(words() % 100000 >> (words() % 12), 'x');
  }
  SessionOptions options;
  options.Arguments = {"UZ"};
  options.WorkingDirectory = tree.Home.string();
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "Last Tagged:", Wait)) << ScreenText(*session);
  Settle(*session);
  auto press = [&session](TerminalKey key, int times) {
    for (int i = 0; i < times; ++i) SendKey(*session, key);
    Settle(*session);
  };
  press(TerminalKey::Down, 13);  // to the window's last row
  size_t before = RawOutput(*session).size();
  press(TerminalKey::Down, 1);
  EXPECT_NE(std::string::npos, RawOutput(*session).find("\x1b[?69h", before))
      << "the terminal scrolled the list";
  press(TerminalKey::Up, 13);  // to the window's first row
  before = RawOutput(*session).size();
  press(TerminalKey::Up, 1);
  EXPECT_NE(std::string::npos, RawOutput(*session).find("\x1b[?69h", before)) << "and back";
  press(TerminalKey::Down, 4);
  std::string scrolled = ScreenText(*session);
  ResizeTerminal(*session, 81, 25);
  Settle(*session);
  ResizeTerminal(*session, 80, 25);
  Settle(*session);
  EXPECT_EQ(scrolled, ScreenText(*session));
  EXPECT_NE(std::string::npos, scrolled.find("►f11")) << scrolled;
}

// The start-up check decides the list's scroll: a terminal that answers
// it like xterm (margins home the cursor) gets margin scrolls; one without
// margins (tmux, GNU screen: terminfo's xterm-256color promises them all
// the same) or that never answers gets the window's rows rewritten, and
// its screen after many scrolls is the same as a full repaint (Ctrl-L).
TEST(PickerEndToEnd, MarginScrollsOnlyWhereTheTerminalShowedMargins) {
  using Answers = SessionOptions::PositionAnswers;
  struct Case {
    const char* name;
    Answers answer;
    bool margins;
    bool scrolls;
  } cases[] = {{"answers like xterm", Answers::AtOnce, true, true},
               {"no margins", Answers::AtOnce, false, false},
               {"never answers", Answers::Never, true, false}};
  Tree tree;
  std::mt19937 words(11);
  for (int i = 0; i < 30; ++i) {
    std::string name = "g" + std::to_string(10 + i);
    for (int length = 2 + static_cast<int>(words() % 5); length > 0; --length)
      name += static_cast<char>('a' + words() % 26);
    std::ofstream(tree.Home / (name + (i % 2 ? ".zip" : ".exe")))
        << std::string(words() % 100000 >> (words() % 12), 'x');
  }
  for (const Case& c : cases) {
    SessionOptions options;
    options.Arguments = {"UZ"};
    options.WorkingDirectory = tree.Home.string();
    options.PositionAnswer = c.answer;
    options.Margins = c.margins;
    SessionHandle session = StartSession(options);
    ASSERT_TRUE(WaitForText(*session, "Last Tagged:", Wait)) << c.name << "\n" << ScreenText(*session);
    Settle(*session);
    size_t before = RawOutput(*session).size();
    auto press = [&session](TerminalKey key, int times, bool settleEach) {
      for (int i = 0; i < times; ++i) {
        SendKey(*session, key);
        if (settleEach) Settle(*session);
      }
      Settle(*session);
    };
    for (int round = 0; round < 2; ++round) {
      press(TerminalKey::Down, 13, false);  // to the window's last row
      press(TerminalKey::Down, 6, true);    // each a scroll of its own
      press(TerminalKey::Up, 12, false);    // to the window's first row
      press(TerminalKey::Up, 6, true);
    }
    std::string sent = RawOutput(*session).substr(before);
    EXPECT_EQ(c.scrolls, sent.find("\x1b[?69h") != std::string::npos) << c.name;
    std::string scrolled = ScreenText(*session);
    SendBytes(*session, "\x0c");  // Ctrl-L: everything drawn again
    Settle(*session);
    EXPECT_EQ(scrolled, ScreenText(*session)) << c.name;
    SendKey(*session, TerminalKey::Escape);
    Settle(*session);
  }
}

}  // namespace
