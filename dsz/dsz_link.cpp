/*
 * Decides whether DSZ's standard input or output is a pseudo-terminal: each descriptor must be a
 * character device that isatty accepts, and then its major number and ttyname decide.
 */
#include "dsz/dsz_link.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr unsigned BsdSlaveMajor = 3;
constexpr unsigned FirstUnix98SlaveMajor = 136;
constexpr unsigned LastUnix98SlaveMajor = 143;

bool IsPseudoTerminal(int fd) {
  struct stat status;
  if (!isatty(fd) || fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  char name[256];
  // When ttyname_r fails, the name is empty, so only the Unix98 major range can match.
  std::string named = ttyname_r(fd, name, sizeof name) == 0 ? name : "";
  return IsPseudoTerminalDevice(major(status.st_rdev), named);
}

}  // namespace

bool IsPseudoTerminalDevice(unsigned major, const std::string& name) {
  if (name.rfind("/dev/pts/", 0) == 0) return true;
  if (major >= FirstUnix98SlaveMajor && major <= LastUnix98SlaveMajor) return true;
  return major == BsdSlaveMajor && name.rfind("/dev/tty", 0) == 0;
}

bool LinkIsPseudoTerminal() { return IsPseudoTerminal(STDIN_FILENO) || IsPseudoTerminal(STDOUT_FILENO); }
