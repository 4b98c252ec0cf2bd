/*
 * Tests StartChild and its companions against real processes. A table of StartCase rows checks
 * either the exit status of a started shell or which step failed. The remaining tests check four
 * things: passed descriptors become the child's standard output and error, no standard signal
 * stays ignored, the two ending signals give 128+15 and 128+9, and a directory given by descriptor
 * is entered even after its name now points elsewhere.
 */
#include "platform/posix/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <ostream>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct StartCase {
  const char* Name;
  ChildStart Start;
  // Whether StartChild should return an Id; Status is checked only when true, EnteringDirectory
  // and a nonzero Error only when false.
  bool Starts;
  int Status;              // when it starts
  bool EnteringDirectory;  // when it does not
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.Name; }

class StartChildTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartChildTest, StartsOrSaysWhichStepFailed) {
  const StartCase& c = GetParam();
  StartedChild child = StartChild(c.Start);
  // On an unexpected outcome, the errno text of the failed step is printed.
  ASSERT_EQ(child.Id >= 0, c.Starts) << ErrorText(child.Error);
  if (c.Starts) {
    EXPECT_EQ(WaitForChild(child.Id), c.Status);
  } else {
    EXPECT_NE(child.Error, 0);
    EXPECT_EQ(child.EnteringDirectory, c.EnteringDirectory);
  }
}

// Runs script with "sh -c"; an empty directory leaves the working directory inherited.
ChildStart Shell(const std::string& script, const std::string& directory = "") {
  ChildStart start;
  start.Names = {"sh"};
  start.Arguments = {"-c", script};
  start.WorkingDirectory = directory;
  return start;
}

// Every name gets "-c" "exit 4", so a case that reaches sh exits with 4.
ChildStart Named(std::vector<std::string> names) {
  ChildStart start;
  start.Names = std::move(names);
  start.Arguments = {"-c", "exit 4"};
  return start;
}

// The expected statuses follow WaitForChild: "kill -KILL $$" gives 128 + 9 = 137. A missing
// directory fails at chdir, so EnteringDirectory is true; missing programs fail at exec, so it is
// false.
INSTANTIATE_TEST_SUITE_P(
    Table, StartChildTest,
    testing::Values(
        StartCase{"ExitStatus", Shell("exit 7"), true, 7, false},
        StartCase{"KilledBySignal", Shell("kill -KILL $$"), true, 128 + 9, false},
        StartCase{"WorkingDirectory", Shell("test \"$(pwd)\" = /", "/"), true, 0, false},
        StartCase{"SecondNameWhenTheFirstIsMissing", Named({"no-such-program-here", "sh"}), true, 4, false},
        StartCase{"NoNameStarts", Named({"no-such-program-here", "nor-this-one"}), false, 0, false},
        StartCase{"MissingDirectory", Shell("true", "/no/such/directory"), false, 0, true}),
    [](const testing::TestParamInfo<StartCase>& p) { return p.param.Name; });

TEST(StartChildTest, TheGivenDescriptorsBecomeItsStandardOnesAndItsSignalsDefault) {
  int output[2];
  // The pipe is close-on-exec, yet the child still gets it, because MoveTo's dup2 onto 1 and 2
  // makes copies without the flag.
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  ChildStart start = Shell("grep SigIgn /proc/self/status; echo done >&2");
  start.Output = output[1];
  start.Errors = output[1];
  StartedChild child = StartChild(start);
  // The parent's write end closes here, so the read loop ends once the child's copies close.
  close(output[1]);
  ASSERT_GE(child.Id, 0);
  std::string text;
  char bytes[256];
  for (ssize_t count; (count = read(output[0], bytes, sizeof bytes)) > 0;)
    text.append(bytes, static_cast<size_t>(count));
  close(output[0]);
  EXPECT_EQ(WaitForChild(child.Id), 0);
  // The output starts with "SigIgn:\t", 8 characters, followed by 16 hex digits of the
  // ignored-signal mask.
  ASSERT_EQ(text.rfind("SigIgn:\t", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 5), "done\n");
  // The standard signals, 1 to 31; the C library keeps some above those for itself.
  unsigned long long ignored = std::stoull(text.substr(8, 16), nullptr, 16);
  // Bits 0 to 30 stand for signals 1 to 31.
  EXPECT_EQ(ignored & 0x7FFFFFFFull, 0u) << text;
}

TEST(StartChildTest, AskingAChildToEndEndsIt) {
  StartedChild child = StartChild(Shell("exec sleep 30"));
  ASSERT_GE(child.Id, 0);
  AskChildToEnd(child.Id);
  EXPECT_EQ(WaitForChild(child.Id), 128 + 15);
  // An ignored SIGTERM survives exec into sleep, so only SIGKILL can end this child.
  child = StartChild(Shell("trap '' TERM; exec sleep 30"));
  ASSERT_GE(child.Id, 0);
  KillChild(child.Id);
  EXPECT_EQ(WaitForChild(child.Id), 128 + 9);
}

// A directory given open is the one the child enters, whatever its name
// has become meanwhile; one the child cannot enter is a failed step.
TEST(StartChildTest, AnOpenDirectoryIsEnteredByItsDescriptor) {
  char pattern[] = "/tmp/child-directory-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string directory = pattern;
  int open = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(open, 0);
  // After the rename, a symlink to "/" takes the old name, so entering by name would land in "/"
  // while fchdir lands in the moved directory; pwd -P prints the physical path.
  ASSERT_EQ(rename(directory.c_str(), (directory + ".moved").c_str()), 0);
  ASSERT_EQ(symlink("/", directory.c_str()), 0);
  ChildStart start = Shell("test \"$(pwd -P)\" = '" + directory + ".moved'");
  start.WorkingDirectoryDescriptor = open;
  StartedChild child = StartChild(start);
  ASSERT_GE(child.Id, 0) << ErrorText(child.Error);
  EXPECT_EQ(WaitForChild(child.Id), 0);
  // /dev/null is not a directory, so fchdir fails and the start is reported as failing to enter
  // the directory.
  int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  start.WorkingDirectoryDescriptor = file;
  child = StartChild(start);
  EXPECT_LT(child.Id, 0);
  EXPECT_TRUE(child.EnteringDirectory);
  close(file);
  close(open);
  // unlink removes the symlink, and rmdir removes the moved directory.
  unlink(directory.c_str());
  rmdir((directory + ".moved").c_str());
}

}  // namespace
