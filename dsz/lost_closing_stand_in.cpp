// A stand-in for a line that loses a Zmodem sender's closing "OO", for the
// tests: copies standard input to standard output as it comes, except that
// an "OO" the input ends with never goes out (as when a sender flushes its
// terminal's output on the way out). An "O" is held back until the next
// byte comes, the input ends, or a second has passed without either.
// Standard error says when "OO" was dropped.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr int HoldMs = 1000;

bool WriteAll(const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t wrote = write(STDOUT_FILENO, bytes.data() + at, bytes.size() - at);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    at += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

int main() {
  std::string held;  // trailing "O"s not yet written
  char bytes[16384];
  for (;;) {
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, 1, held.empty() ? -1 : HoldMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {  // a pause after an "O": it was no closing
      if (!WriteAll(held)) return 1;
      held.clear();
      continue;
    }
    ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    std::string text = held + std::string(bytes, static_cast<size_t>(count));
    size_t keep = text.size();
    while (keep > 0 && text.size() - keep < 2 && text[keep - 1] == 'O') --keep;
    held = text.substr(keep);
    if (!WriteAll(text.substr(0, keep))) return 1;
  }
  if (held == "OO") {
    std::fputs("lost_closing_stand_in: the closing OO was lost\n", stderr);
    return 0;
  }
  return WriteAll(held) ? 0 : 1;
}
