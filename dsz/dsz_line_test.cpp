// DSZ on a pseudo-terminal, the far end being the test on the master side.
// The driver is a stand-in for sz that echoes what the far end sends, puts
// a message on standard error as lrzsz does and ends the way lrzsz ends on
// a terminal: it flushes the line. Its last bytes must reach the far end
// all the same, even though the far end reads them only after DSZ has
// ended, and its message must not come between them: DSZ's announcement
// comes before the driver's first byte and its summary after the last.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int SafetyMs = 20000;  // only ends a hung test

// Prints "ready", echoes five bytes of its input, sends a block of 6000
// zero bytes (more than a pseudo-terminal's reader holds, less than it
// buffers in all), writes "\rdone" on standard error and "OO" on standard
// output, then flushes its output line as lrzsz does and ends with status 5.
const char* const StandInDriver =
    "#!/bin/sh\n"
    "printf 'ready\\n'\n"
    "head -c 5\n"
    "head -c 6000 /dev/zero\n"
    "printf '\\rdone' >&2\n"
    "printf OO\n"
    "exec perl -MPOSIX -e 'POSIX::tcflush(1, POSIX::TCIOFLUSH()); exit 5'\n";

struct Pty {
  int Master = -1;
  int Slave = -1;  // kept open by the test, so the master never sees a hangup
  std::string SlaveName;
  ~Pty() {
    if (Slave >= 0) close(Slave);
    if (Master >= 0) close(Master);
  }
};

struct TemporaryDirectory {
  fs::path Path;
  TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "dsz-line-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) Path = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    if (!Path.empty()) fs::remove_all(Path, ignored);
  }
};

bool OpenPty(Pty& pty) {
  pty.Master = posix_openpt(O_RDWR | O_NOCTTY);
  if (pty.Master < 0 || grantpt(pty.Master) != 0 || unlockpt(pty.Master) != 0) return false;
  pty.SlaveName = ptsname(pty.Master);
  pty.Slave = open(pty.SlaveName.c_str(), O_RDWR | O_NOCTTY);
  return pty.Slave >= 0;
}

// Reads the master until what arrived ends with ending.
std::string ReadUntil(int master, const std::string& ending) {
  std::string arrived;
  while (arrived.size() < ending.size() ||
         arrived.compare(arrived.size() - ending.size(), ending.size(), ending) != 0) {
    pollfd end = {master, POLLIN, 0};
    if (poll(&end, 1, SafetyMs) <= 0) break;
    char bytes[256];
    ssize_t count = read(master, bytes, sizeof bytes);
    if (count <= 0) break;
    arrived.append(bytes, static_cast<size_t>(count));
  }
  return arrived;
}

// Runs DSZ sz on the slave (standard input, output and error) as its
// controlling terminal, the stand-in driver first on the PATH.
pid_t StartDsz(const Pty& pty, const fs::path& directory) {
  pid_t child = fork();
  if (child != 0) return child;
  setsid();
  int terminal = open(pty.SlaveName.c_str(), O_RDWR);
  dup2(terminal, STDIN_FILENO);
  dup2(terminal, STDOUT_FILENO);
  dup2(terminal, STDERR_FILENO);
  setenv("PATH", (directory.string() + ":/usr/bin:/bin").c_str(), 1);
  setenv("TERM", "xterm", 1);
  execl(DSZ_BINARY, "DSZ", "sz", "anything", static_cast<char*>(nullptr));
  _exit(126);
}

TEST(DszLineTest, EveryByteCrossesUnchangedAndTheDriversMessagesComeLast) {
  TemporaryDirectory temporary;
  ASSERT_FALSE(temporary.Path.empty());
  const fs::path& directory = temporary.Path;
  std::ofstream(directory / "sz") << StandInDriver;
  fs::permissions(directory / "sz", fs::perms::owner_all);
  Pty pty;
  ASSERT_TRUE(OpenPty(pty));
  termios before{};
  ASSERT_EQ(tcgetattr(pty.Slave, &before), 0);

  pid_t dsz = StartDsz(pty, directory);
  ASSERT_GT(dsz, 0);
  std::string announced = ReadUntil(pty.Master, "ready\n");
  size_t announcement = announced.find("to cancel, press Ctrl-X five times.\r\n");
  ASSERT_NE(announcement, std::string::npos) << announced;
  // Each of DSZ's writes starts at column 1, the row cleared.
  EXPECT_EQ(announced.rfind("\r\x1b[KDSZ: sending 1 file", 0), 0u) << announced;
  EXPECT_EQ(announced.substr(announced.find('\n') + 1), "ready\n") << "no CR added on the way out";
  const std::string input = "a\r\x03\x7f\x04";  // must reach the driver as they are, not echoed
  ASSERT_EQ(write(pty.Master, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  int status = 0;
  ASSERT_EQ(waitpid(dsz, &status, 0), dsz);  // DSZ has ended before the far end reads on

  // Then the summary, the driver's message among it, on the terminal in its mode again.
  std::string arrived = ReadUntil(pty.Master, "cannot carry Zmodem.\r\n");  // the stand-in took no file
  const std::string relayed = input + std::string(6000, '\0') + "OO";
  ASSERT_GE(arrived.size(), relayed.size()) << "bytes lost";
  EXPECT_TRUE(arrived.compare(0, relayed.size(), relayed) == 0) << "bytes changed or out of order";
  std::string summary = arrived.substr(relayed.size());
  EXPECT_EQ(summary.rfind("\r\x1b[KDSZ: done\r\n", 0), 0u) << summary;
  EXPECT_NE(summary.find("DSZ: 0 of 1 file sent"), std::string::npos) << summary;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.Slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "the terminal's mode comes back";
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

}  // namespace
