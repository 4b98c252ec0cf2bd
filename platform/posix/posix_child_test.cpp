/*
 * Tests the helpers that start child programs. Table-driven cases check how CommandForChild picks
 * the interpreter and its words from COMSPEC, the argument text and SHELL. Other tables check how
 * PathForChildren adds helper directories to PATH, and how HelperDirectories and DirectoryOf split
 * a program's path. The SpawnAndWait tests start real processes through sh with an unopened
 * TerminalSession and check the exit status, the PATH the child sees, and the line written when
 * the interpreter cannot start.
 */
#include "platform/posix/posix_child.h"

#include <gtest/gtest.h>

namespace {

struct CommandCase {
  const char* Program;  // COMSPEC
  const char* ArgumentText;
  const char* Shell;  // SHELL
  // The expected words, with the interpreter first.
  std::vector<std::string> Words;
};

class CommandForChildTest : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandForChildTest, GivesTheInterpreterAndItsWords) {
  const CommandCase& c = GetParam();
  // The failure message prints all three inputs, because a table row has no name of its own.
  EXPECT_EQ(CommandForChild(c.Program, c.ArgumentText, c.Shell).Words, c.Words)
      << "program \"" << c.Program << "\" text \"" << c.ArgumentText << "\" shell \"" << c.Shell << "\"";
}

// With a /C command, SHELL is never used: the first row gets /bin/sh although SHELL is bash. In
// the last row, " /Cx" is not the switch, because the character after C must be a space or the end
// of the text.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandForChildTest,
    testing::Values(CommandCase{"",
                                " /C DSZ sz -r '@/tmp/FILES.LST'",
                                "/bin/bash",
                                {"/bin/sh", "-c", "DSZ sz -r '@/tmp/FILES.LST'"}},
                    CommandCase{"/bin/dash", " /C echo a  b", "", {"/bin/dash", "-c", "echo a  b"}},
                    CommandCase{"", " /c lower-case switch", "", {"/bin/sh", "-c", "lower-case switch"}},
                    CommandCase{"", " /C ", "", {"/bin/sh", "-c", ""}},
                    CommandCase{"", "", "/bin/bash", {"/bin/bash"}},           // the DOS shell: SHELL
                    CommandCase{"/bin/dash", "", "/bin/bash", {"/bin/dash"}},  // COMSPEC first
                    CommandCase{"", "", "", {"/bin/sh"}},
                    CommandCase{"", " /Cx", "", {"/bin/sh"}}));  // not the switch: the shell alone

struct PathCase {
  const char* UserPath;
  // False stands for an unset PATH: UserPath is then ignored and the default path is put in front.
  bool PathSet;
  std::vector<std::string> Helpers;
  const char* Expected;
};

class PathForChildrenTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathForChildrenTest, AppendsTheHelperDirectoryLast) {
  const PathCase& c = GetParam();
  EXPECT_EQ(PathForChildren(c.UserPath, c.PathSet, c.Helpers), c.Expected) << c.UserPath;
}

// An empty helper directory is skipped. So is one the path already holds as a whole entry:
// /usr/bin is not added twice in the seventh row.
INSTANTIATE_TEST_SUITE_P(
    Table, PathForChildrenTest,
    testing::Values(
        PathCase{"/usr/bin:/bin", true, {"/opt/ph/bin"}, "/usr/bin:/bin:/opt/ph/bin"},
        PathCase{"/opt/ph/bin:/usr/bin", true, {"/opt/ph/bin"}, "/opt/ph/bin:/usr/bin"},
        PathCase{"/usr/bin", true, {"/opt/ph"}, "/usr/bin:/opt/ph"},  // no prefix match
        PathCase{"", true, {"/opt/ph"}, "/opt/ph"},
        PathCase{"", false, {"/opt/ph"}, "/usr/local/bin:/usr/bin:/bin:/opt/ph"},
        PathCase{"/usr/bin", true, {""}, "/usr/bin"},
        PathCase{"/usr/bin:/bin",
                 true,
                 {"/usr/libexec/porthaul", "/usr/bin"},
                 "/usr/bin:/bin:/usr/libexec/porthaul"},
        PathCase{"/bin", true, {"/opt/libexec/porthaul", "/opt/bin"}, "/bin:/opt/libexec/porthaul:/opt/bin"},
        PathCase{"/bin", true, {}, "/bin"}));

// For "/porthaul", DirectoryOf gives "/" for both the program and its prefix. A prefix of "/"
// counts as empty, so the first directory is "/libexec/porthaul" and not "//libexec/porthaul".
TEST(HelperDirectoriesTest, TheInstalledPlaceThenTheProgramsOwnDirectory) {
  struct Case {
    const char* Program;
    std::vector<std::string> Directories;
  };
  const Case cases[] = {
      {"/usr/local/bin/porthaul", {"/usr/local/libexec/porthaul", "/usr/local/bin"}},
      {"/home/me/.local/bin/porthaul", {"/home/me/.local/libexec/porthaul", "/home/me/.local/bin"}},
      {"/work/build/porthaul", {"/work/libexec/porthaul", "/work/build"}},
      {"/bin/porthaul", {"/libexec/porthaul", "/bin"}},
      {"/porthaul", {"/libexec/porthaul", "/"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(HelperDirectories(c.Program), c.Directories) << c.Program;
}

TEST(DirectoryOfTest, KeepsTheRootAndDropsTheName) {
  EXPECT_EQ(DirectoryOf("/work/build/porthaul"), "/work/build");
  EXPECT_EQ(DirectoryOf("/porthaul"), "/");
  EXPECT_EQ(DirectoryOf("porthaul"), "");
}

// ---- Real children.

// Outside a terminal: a session that was never opened has nothing to restore.
class SpawnAndWaitTest : public testing::Test {
 protected:
  TerminalSession Session;
};

TEST_F(SpawnAndWaitTest, ReturnsTheExitStatus) {
  ChildOutcome outcome = SpawnAndWait(Session, {{"/bin/sh", "-c", "exit 7"}}, "/usr/bin:/bin");
  EXPECT_TRUE(outcome.Started);
  EXPECT_EQ(outcome.ExitStatus, 7);
}

TEST_F(SpawnAndWaitTest, AKilledChildGives128PlusTheSignal) {
  // The shell sends SIGTERM (15) to itself, so the expected status is 143.
  ChildOutcome outcome = SpawnAndWait(Session, {{"/bin/sh", "-c", "kill -TERM $$"}}, "/usr/bin:/bin");
  EXPECT_TRUE(outcome.Started);
  EXPECT_EQ(outcome.ExitStatus, 128 + 15);
}

TEST_F(SpawnAndWaitTest, TheChildSeesTheGivenPath) {
  ChildOutcome outcome = SpawnAndWait(Session, {{"/bin/sh", "-c", "test \"$PATH\" = /usr/bin:/bin:/nowhere"}},
                                      "/usr/bin:/bin:/nowhere");
  EXPECT_EQ(outcome.ExitStatus, 0);
}

TEST_F(SpawnAndWaitTest, AnInterpreterFoundOnThePathStarts) {
  // A bare "sh", with no slash in it, must be looked up on the given path.
  EXPECT_TRUE(SpawnAndWait(Session, {{"sh", "-c", "exit 0"}}, "/usr/bin:/bin").Started);
}

TEST_F(SpawnAndWaitTest, AnInterpreterThatCannotStartIsReported) {
  // ReportStartFailure writes straight to descriptor 1, and the capture takes that line, "No such
  // file or directory" being the strerror text of ENOENT.
  testing::internal::CaptureStdout();
  ChildOutcome outcome = SpawnAndWait(Session, {{"/no/such/shell", "-c", "true"}}, "/usr/bin:/bin");
  std::string line = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(outcome.Started);
  EXPECT_EQ(line, "porthaul: cannot start /no/such/shell: No such file or directory\r\n");
}

}  // namespace
