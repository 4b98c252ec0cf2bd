// Files as Linux has them, end to end: names in their own script and long
// names told apart in the picker, a long download name reaching the driver,
// and the list file of a batch upload where the start directory cannot take
// it. The command interpreter is a recorder that keeps the command line and
// a copy of the list file it names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/e2e/program_file.h"
#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;  // ms: generous, for loaded machines

void Settle(PtySession& session) { WaitForQuiet(session, 150, Wait); }

constexpr fs::perms ReadOnlyDirectory = fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec;

// root/home (where the program starts) holds the files; root/record keeps
// what the recorder saw; root/tmp is $TMPDIR. Everything can be read by
// anyone, so that an unprivileged user can run the program in it; such a
// user runs the copy in root/bin, for the build tree may lie where only its
// owner can enter (a checkout in root's home).
struct Tree {
  fs::path Root, Home, Record, Temporary, Recorder;
  Tree() {
    Root = fs::canonical(fs::temp_directory_path()) / ("ph-files-" + std::to_string(std::random_device{}()));
    Home = Root / "home";
    Record = Root / "record";
    Temporary = Root / "tmp";
    for (const fs::path& directory : {Home, Record, Temporary}) fs::create_directories(directory);
    fs::permissions(Root, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    fs::permissions(Record, fs::perms::all);
    fs::permissions(Temporary, fs::perms::all);
    Recorder = Record / "recorder";
    std::ofstream(Recorder) << "#!/bin/sh\n"
                            << "printf '%s' \"$2\" > '" << (Record / "command").string() << "'\n"
                            << "eval \"set -- $2\"\n"
                            << "for word; do case $word in @*) cp \"${word#@}\" '"
                            << (Record / "list").string() << "';; esac; done\n";
    fs::permissions(Recorder, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
  }
  ~Tree() {
    std::error_code ignored;
    fs::permissions(Home, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(Root, ignored);
  }
  // The program in root/bin, copied at the first call.
  fs::path ProgramCopy() const {
    fs::path copy = Root / "bin" / "porthaul";
    if (!fs::exists(copy)) {
      fs::create_directories(copy.parent_path());
      fs::copy_file(PorthaulBinary(), copy);
      fs::permissions(copy, fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    }
    return copy;
  }
  void MakeFile(const std::string& name, const std::string& contents) const {
    std::ofstream(Home / name, std::ios::binary) << contents;
    fs::permissions(Home / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read);
  }
  std::string Command() const { return ReadBytes(Record / "command"); }
  std::string List() const { return ReadBytes(Record / "list"); }
};

// The program in home on a UTF-8 terminal, the recorder as the interpreter.
// unprivileged: as an ordinary user (through setpriv when the tests run as
// root), so that file permissions hold.
SessionOptions OptionsFor(const Tree& tree, const std::string& keys, bool unprivileged = false) {
  SessionOptions options;
  options.Arguments = {keys};
  options.Environment["COMSPEC"] = tree.Recorder.string();
  options.Environment["LC_ALL"] = "C.UTF-8";
  options.Environment["TMPDIR"] = tree.Temporary.string();
  options.WorkingDirectory = tree.Home.string();
  if (unprivileged && geteuid() == 0) {
    options.Program = "/usr/bin/setpriv";
    options.Arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", tree.ProgramCopy().string(),
                         keys};
  }
  return options;
}

bool CanRunUnprivileged() { return geteuid() != 0 || fs::exists("/usr/bin/setpriv"); }

// After the driver: the end stamp, a key, status 0.
void FinishAfterTheDriver(PtySession& session) {
  ASSERT_TRUE(WaitForText(session, "End: ", Wait)) << ScreenText(session);
  SendBytes(session, " ");
  ProgramEnd end = WaitForExit(session, Wait);
  EXPECT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 0);
}

// Tags the first two files of home (after "..") and accepts on the third row.
void TagTwoAndAccept(PtySession& session) {
  ASSERT_TRUE(WaitForText(session, "Last Tagged:", Wait)) << ScreenText(session);
  Settle(session);
  SendKey(session, TerminalKey::Down);
  SendBytes(session, "  ");
  ASSERT_TRUE(WaitForText(session, "2: b.txt", Wait)) << ScreenText(session);
  SendKey(session, TerminalKey::Enter);
}

// The directory whose list file the command names, from "@dir/FILES.LST".
fs::path ListDirectoryOf(const std::string& command) {
  size_t at = command.find("'@");
  size_t end = command.find("/FILES.LST'", at);
  if (at == std::string::npos || end == std::string::npos) return {};
  return command.substr(at + 2, end - at - 2);
}

TEST(FilesEndToEnd, NamesInTheirOwnScriptAndLongNamesStayDistinct) {
  Tree tree;
  for (const char* name : {"日本語.txt", "Ελληνικά.doc", "backup-2024-01-01.tar.gz",
                           "backup-2024-01-02.tar.gz", "backup-2024-01-03.tar.gz"})
    tree.MakeFile(name, "x");
  SessionHandle session = StartSession(OptionsFor(tree, "UZ"));
  ASSERT_TRUE(WaitForText(*session, "Last Tagged:", Wait)) << ScreenText(*session);
  Settle(*session);
  for (const char* shown :
       {"back~1.tar.gz", "back~2.tar.gz", "back~3.tar.gz", "Ελληνικά .doc", "日本語   .txt"})
    EXPECT_TRUE(WaitForText(*session, shown, Wait)) << shown << "\n" << ScreenText(*session);
  // Rows 8-12 in sorted order, the columns lined up after each name.
  const char* const rows[] = {"back~1.tar.gz", "back~2.tar.gz", "back~3.tar.gz", "Ελληνικά .doc",
                              "日本語   .txt"};
  for (int i = 0; i < 5; ++i) {
    std::string row = RowText(*session, 8 + i);
    EXPECT_NE(row.find(rows[i] + std::string("        1")), std::string::npos) << row;
  }
  // Tagging the last one shows it on the Last Tagged line.
  SendKey(*session, TerminalKey::End);
  SendBytes(*session, " ");
  EXPECT_TRUE(WaitForText(*session, "1: 日本語.txt", Wait)) << ScreenText(*session);
  SendKey(*session, TerminalKey::Escape);
  ASSERT_TRUE(WaitForTextGone(*session, "Last Tagged:", Wait)) << ScreenText(*session);
  SendKey(*session, TerminalKey::Escape);
  SendBytes(*session, "Q");
  SendKey(*session, TerminalKey::Enter);
}

TEST(FilesEndToEnd, ADownloadNameOf24CharactersReachesTheDriverWhole) {
  Tree tree;
  SessionHandle session = StartSession(OptionsFor(tree, "DX"));  // Download, Xmodem: "DSZ rx ^"
  ASSERT_TRUE(WaitForText(*session, "Enter name of file to download:", Wait)) << ScreenText(*session);
  Settle(*session);
  SendBytes(*session, "backup-2024-01-15.tar.gz");
  ASSERT_TRUE(WaitForText(*session, "15.tar.gz", Wait)) << ScreenText(*session);
  SendKey(*session, TerminalKey::Enter);
  FinishAfterTheDriver(*session);
  EXPECT_EQ(tree.Command(), "DSZ rx 'backup-2024-01-15.tar.gz'");
}

// Beside a FILES.LST of the user's own the list goes to a private directory
// under $TMPDIR, which is gone afterwards; the user's file stays.
TEST(FilesEndToEnd, ABatchUploadBesideTheUsersOwnListFileKeepsIt) {
  Tree tree;
  tree.MakeFile("a.txt", "a");
  tree.MakeFile("b.txt", "b");
  tree.MakeFile("c.txt", "c");
  tree.MakeFile("FILES.LST", "my own list\n");
  SessionHandle session = StartSession(OptionsFor(tree, "UZ"));
  TagTwoAndAccept(*session);
  FinishAfterTheDriver(*session);
  fs::path directory = ListDirectoryOf(tree.Command());
  EXPECT_EQ(directory.parent_path(), tree.Temporary) << tree.Command();
  EXPECT_EQ(tree.List(), (tree.Home / "a.txt").string() + "\r\n" + (tree.Home / "b.txt").string() + "\r\n");
  EXPECT_FALSE(fs::exists(directory)) << "removed with the list";
  EXPECT_EQ(ReadBytes(tree.Home / "FILES.LST"), "my own list\n");
}

TEST(FilesEndToEnd, ABatchUploadInAReadOnlyDirectoryWorks) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "needs an ordinary user (setpriv when root)";
  Tree tree;
  tree.MakeFile("a.txt", "a");
  tree.MakeFile("b.txt", "b");
  tree.MakeFile("c.txt", "c");
  fs::permissions(tree.Home, ReadOnlyDirectory);
  SessionHandle session = StartSession(OptionsFor(tree, "UZ", true));
  TagTwoAndAccept(*session);
  FinishAfterTheDriver(*session);
  fs::path directory = ListDirectoryOf(tree.Command());
  EXPECT_EQ(directory.parent_path(), tree.Temporary) << tree.Command();
  EXPECT_EQ(tree.List(), (tree.Home / "a.txt").string() + "\r\n" + (tree.Home / "b.txt").string() + "\r\n");
  EXPECT_FALSE(fs::exists(directory));
  EXPECT_FALSE(fs::exists(tree.Home / "FILES.LST"));
}

// Neither the start directory nor $TMPDIR takes a file: row 25 says so, a
// key returns to the picker with the tags, and once $TMPDIR can be written
// the same Enter goes through.
TEST(FilesEndToEnd, TagsSurviveAFailedListFileWrite) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "needs an ordinary user (setpriv when root)";
  Tree tree;
  tree.MakeFile("a.txt", "a");
  tree.MakeFile("b.txt", "b");
  tree.MakeFile("c.txt", "c");
  fs::permissions(tree.Home, ReadOnlyDirectory);
  fs::permissions(tree.Temporary, ReadOnlyDirectory);
  SessionHandle session = StartSession(OptionsFor(tree, "UZ", true));
  TagTwoAndAccept(*session);
  ASSERT_TRUE(WaitForText(*session, "Cannot write ", Wait)) << ScreenText(*session);
  EXPECT_TRUE(WaitForText(*session, "access denied. Press a key.", Wait)) << ScreenText(*session);
  // The directory that refused the private one, as it is: no name template, no blanks.
  EXPECT_NE(RowText(*session, 25).find("/tmp: access denied. Press a key."), std::string::npos)
      << RowText(*session, 25);
  EXPECT_EQ(RowText(*session, 25).find("XXXXXX"), std::string::npos) << RowText(*session, 25);
  ProgramEnd running = WaitForExit(*session, 300);
  EXPECT_FALSE(running.Ended) << "never a run-time error stop";
  Settle(*session);
  SendBytes(*session, "x");
  ASSERT_TRUE(WaitForTextGone(*session, "Cannot write ", Wait)) << ScreenText(*session);
  EXPECT_TRUE(WaitForText(*session, "2: b.txt", Wait)) << ScreenText(*session);
  fs::permissions(tree.Temporary, fs::perms::all);
  Settle(*session);
  SendKey(*session, TerminalKey::Enter);
  FinishAfterTheDriver(*session);
  EXPECT_EQ(tree.List(), (tree.Home / "a.txt").string() + "\r\n" + (tree.Home / "b.txt").string() + "\r\n");
}

}  // namespace
