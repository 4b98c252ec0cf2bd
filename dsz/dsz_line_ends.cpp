/*
 * Supplies the pieces the relay puts around a driver's run. These are raw mode for a terminal on
 * standard input, the ignored SIGINT, SIGQUIT and SIGPIPE with their former handling kept for
 * restoring, and SIGHUP and SIGTERM held by writing their numbers into a nonblocking pipe whose
 * read end the relay polls. It also makes the three close-on-exec pipes to the driver and the
 * Passing buffers that ReadInto and WriteFrom fill and empty. LeaveRawMode hands the saved mode to
 * KeepLineQuietUntilExit only when EnterRawMode's change took.
 */
#include "dsz/dsz_line_ends.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dsz/dsz_line.h"
#include "dsz/dsz_line_end.h"
#include "dsz/dsz_say.h"
#include "platform/posix/child_process.h"

void EnterRawMode(TerminalMode& mode) {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &mode.Found) != 0) return;
  termios raw = mode.Found;
  cfmakeraw(&raw);  // no echo, editing, CR/LF changes, XON/XOFF or signals; 8 bits
  // Clearing IXOFF and IXANY as well keeps the terminal from sending its own stop and start bytes,
  // or resuming output on any byte.
  raw.c_iflag &= ~(IXOFF | IXANY);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Changed stays false when standard input is no terminal or its mode could not be read or set,
  // so nothing is restored then.
  mode.Changed = tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0;
}

void LeaveRawMode(const TerminalMode& mode, bool dropInput) {
  // tcdrain returns once the output has been sent, so the mode change that follows cannot cut off
  // the driver's last bytes.
  if (isatty(STDOUT_FILENO)) tcdrain(STDOUT_FILENO);
  if (dropInput && isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
  if (mode.Changed) KeepLineQuietUntilExit(mode.Found);
}

void IgnoreSignals(SavedSignals& saved) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved.Interrupt);  // Ctrl-C is for the driver
  sigaction(SIGQUIT, &ignore, &saved.Quit);
  sigaction(SIGPIPE, &ignore, &saved.BrokenPipe);  // a closed end shows as an error
}

void RestoreSignals(const SavedSignals& saved) {
  sigaction(SIGINT, &saved.Interrupt, nullptr);
  sigaction(SIGQUIT, &saved.Quit, nullptr);
  sigaction(SIGPIPE, &saved.BrokenPipe, nullptr);
}

namespace {

// SIGHUP and SIGTERM while DSZ holds them: the handler writes the signal's
// number into a pipe the relay watches.
struct HeldSignals {
  int Pipe[2] = {-1, -1};
  volatile sig_atomic_t First = 0;
};
HeldSignals Held;

void HoldSignal(int number) {
  int saved = errno;
  // Only the first signal is kept in First, but each one writes a byte so the relay wakes; a full
  // nonblocking pipe drops it rather than block the handler.
  if (Held.First == 0) Held.First = number;
  char byte = static_cast<char>(number);
  if (write(Held.Pipe[1], &byte, 1) < 0) {}
  errno = saved;
}

}  // namespace

int HeldSignalPipe() { return Held.Pipe[0]; }

void HoldEndingSignals() {
  // A second call returns at once; if pipe2 fails, both signals keep their handling.
  if (Held.Pipe[0] >= 0 || pipe2(Held.Pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction hold {};
  hold.sa_handler = HoldSignal;
  sigemptyset(&hold.sa_mask);
  sigaction(SIGHUP, &hold, nullptr);
  sigaction(SIGTERM, &hold, nullptr);
}

int HeldSignal() { return Held.First; }

bool OpenPipes(DriverPipes& pipes) {
  // The pipes are made in order and stop at the first failure, leaving later pairs at -1;
  // ClosePipes closes whichever ends are open.
  return pipe2(pipes.Input, O_CLOEXEC) == 0 && pipe2(pipes.Output, O_CLOEXEC) == 0 &&
         pipe2(pipes.Errors, O_CLOEXEC) == 0;
}

bool Pending(const Passing& passing) { return passing.Start < passing.End; }

void Clear(Passing& passing) { passing.Start = passing.End = 0; }

// The read always lands at Bytes[0]; end of file or an error other than EINTR or EAGAIN gives
// Ended.
Flow ReadInto(int fd, Passing& passing, size_t most) {
  ssize_t count = read(fd, passing.Bytes, most);
  if (count > 0) {
    passing.Start = 0;
    passing.End = static_cast<size_t>(count);
    return Flow::Moved;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return Flow::Waiting;
  return Flow::Ended;
}

// A partial write only advances Start, leaving the rest pending for the next call.
Flow WriteFrom(int fd, Passing& passing) {
  ssize_t count = write(fd, passing.Bytes + passing.Start, passing.End - passing.Start);
  if (count >= 0) {
    passing.Start += static_cast<size_t>(count);
    return Flow::Moved;
  }
  if (errno == EINTR || errno == EAGAIN) return Flow::Waiting;
  return Flow::Ended;
}

// For example, Sooner(-1, 200) is 200 and Sooner(300, 200) is 200.
int Sooner(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

void CloseEnd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void ClosePipes(DriverPipes& pipes) {
  for (int* ends : {pipes.Input, pipes.Output, pipes.Errors}) {
    CloseEnd(ends[0]);
    CloseEnd(ends[1]);
  }
}

void ClearShown(const Shown& shown) {
  if (!shown.Any || !isatty(STDOUT_FILENO)) return;
  const char* term = std::getenv("TERM");
  // No escape sequences are sent when TERM is unset, empty or "dumb".
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return;
  std::string erase = "\r";
  // With Rows 3 this gives CR, ESC[3A and ESC[J: column one, up three rows, then everything below
  // erased.
  if (shown.Rows > 0) erase += "\x1b[" + std::to_string(shown.Rows) + "A";
  erase += "\x1b[J";
  for (size_t at = 0; at < erase.size();) {
    ssize_t count = write(STDOUT_FILENO, erase.data() + at, erase.size() - at);
    if (count <= 0 && errno != EINTR) break;
    if (count > 0) at += static_cast<size_t>(count);
  }
}

void ReportStartFailure(const LineRun& run, const StartedChild& child) {
  if (child.EnteringDirectory)
    Say("DSZ: cannot enter " + run.WorkingDirectory + ": " + std::strerror(child.Error) + "\n");
  else
    Say("DSZ: cannot start " + run.Names.front() + ": " + std::strerror(child.Error) +
        " (the lrzsz package provides it)\n");
}
