// The file picker end to end: the built program in a pseudo-terminal, an
// upload whose files are tagged in two directories. The command interpreter
// is a recorder that keeps the command line and a copy of the list file
// (the transfer deletes the list file when the driver returns).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;  // ms: generous, for loaded machines

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Settle(PtySession& session) { WaitForQuiet(session, 150, Wait); }

// root/home (where the program starts) holds a.txt, b.txt; root/two holds
// x.txt, y.txt; root/record keeps what the recorder saw.
struct Tree {
  fs::path Root, Home, Two, Record, Recorder;
  Tree() {
    Root = fs::canonical(fs::temp_directory_path()) /
           ("ph-e2e-" + std::to_string(std::random_device{}()));
    Home = Root / "home";
    Two = Root / "two";
    Record = Root / "record";
    for (const fs::path& directory : {Home, Two, Record}) fs::create_directories(directory);
    for (const char* name : {"a.txt", "b.txt"}) std::ofstream(Home / name) << name;
    for (const char* name : {"x.txt", "y.txt"}) std::ofstream(Two / name) << name;
    Recorder = Record / "recorder";
    std::ofstream(Recorder) << "#!/bin/sh\n"
                            << "printf '%s' \"$2\" > '" << (Record / "command").string() << "'\n"
                            << "cp '" << (Home / "FILES.LST").string() << "' '"
                            << (Record / "list").string() << "'\n";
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

}  // namespace
