/*
 * Keeps the terminal quiet between the driver's end and DSZ's exit, then gives its saved mode
 * back. KeepLineQuietUntilExit switches standard input to QuietModeOf the found mode, keeps the
 * found mode in Saved and registers DrainAndRestore with atexit. At exit, DrainAndRestore discards
 * what arrives until the line has been silent for QuietMs or LimitMs has passed, then restores the
 * found mode. CancelLateFarEnd writes Cancel on standard output, retrying interrupted and partial
 * writes.
 */
#include "dsz/dsz_line_end.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr int QuietMs = 150;   // this much silence ends the dropping
constexpr int LimitMs = 2000;  // ... or this much time
constexpr char Cancel[] = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b";

// The mode to restore at exit; the only state of its own.
struct SavedLine {
  termios Found{};
  bool Held = false;
};
SavedLine Saved;

long long NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void DrainAndRestore() {
  if (!Saved.Held) return;
  long long limit = NowMs() + LimitMs;
  // Each poll waits the shorter of QuietMs and what is left of LimitMs: with 100 ms left it waits
  // 100, not 150; a poll that times out means the line was quiet that long.
  for (long long left = LimitMs; left > 0; left = limit - NowMs()) {
    pollfd line = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&line, 1, static_cast<int>(left < QuietMs ? left : QuietMs));
    if (ready == 0 || (ready < 0 && errno != EINTR)) break;
    if (ready < 0) continue;
    char dropped[4096];
    // A failed or empty read ends the dropping only alongside a hangup or error; otherwise the
    // loop goes on until the limit.
    if (read(STDIN_FILENO, dropped, sizeof dropped) <= 0 && (line.revents & (POLLHUP | POLLERR)) != 0) break;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &Saved.Found);
  Saved.Held = false;
}

}  // namespace

termios QuietModeOf(const termios& found) {
  termios quiet = found;
  quiet.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  quiet.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
  // VMIN and VTIME of zero make a read return at once with whatever is there, even nothing, so
  // draining never blocks.
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  return quiet;
}

void KeepLineQuietUntilExit(const termios& found) {
  termios quiet = QuietModeOf(found);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &quiet);
  // Registered only while nothing is held, so a second call does not queue DrainAndRestore twice;
  // its found mode replaces the earlier one.
  if (!Saved.Held) std::atexit(DrainAndRestore);
  Saved.Found = found;
  Saved.Held = true;
}

void CancelLateFarEnd() {
  for (size_t done = 0; done < sizeof Cancel - 1;) {
    ssize_t count = write(STDOUT_FILENO, Cancel + done, sizeof Cancel - 1 - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    done += static_cast<size_t>(count);
  }
}
