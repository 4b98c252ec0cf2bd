// A stand-in for an ssh link, for the tests: runs a program on a
// pseudo-terminal of its own (as sshd runs a session with a terminal) and
// relays its standard input and output to it, treating what comes in as
// ssh's client treats what the user's side sends with its default escape
// character "~": after a line end (CR or LF), "~." ends the link (the
// program's terminal hangs up), "~~" becomes one "~", "~?" and ssh's other
// escape commands are swallowed, and "~" before any other byte is passed on
// with it.
//
//   ssh_link_stand_in TRANSCRIPT PROGRAM [ARGUMENT...]
//
// Everything the program writes on its terminal goes to standard output
// and to the file TRANSCRIPT (so it is kept once the far end has gone).
// Standard error tells each escape the link took. The status is the
// program's (128 + signal when killed), or 255 when "~." ended the link, as
// ssh's own.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char Escape = '~';

struct EscapeState {
  bool AfterLineEnd = true;  // ssh starts as if a line had just ended
  bool Pending = false;      // "~" after a line end, held back
};

// What the user's side sent, as ssh passes it on; false once "~." ended
// the link.
bool TakeEscapes(EscapeState& state, const char* bytes, size_t count, std::string& passed) {
  for (size_t i = 0; i < count; ++i) {
    char byte = bytes[i];
    if (state.Pending) {
      state.Pending = false;
      if (byte == '.') {
        std::fputs("ssh_link_stand_in: ~. ends the link\n", stderr);
        return false;
      }
      if (std::strchr("?BRVv#C&\x1a", byte) != nullptr) {
        std::fprintf(stderr, "ssh_link_stand_in: ~%c swallowed\n", byte);
        continue;
      }
      if (byte != Escape) passed += Escape;
      else std::fputs("ssh_link_stand_in: ~~ sent as ~\n", stderr);
    } else if (state.AfterLineEnd && byte == Escape) {
      state.Pending = true;
      continue;
    }
    state.AfterLineEnd = byte == '\r' || byte == '\n';
    passed += byte;
  }
  return true;
}

bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t wrote = write(fd, bytes, count);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    count -= static_cast<size_t>(wrote);
  }
  return true;
}

int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

}  // namespace

int main(int argumentCount, char** arguments) {
  if (argumentCount < 3) {
    std::fputs("usage: ssh_link_stand_in TRANSCRIPT PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  int transcript = open(arguments[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (transcript < 0 || master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("ssh_link_stand_in");
    return 1;
  }
  std::string slaveName = ptsname(master);
  signal(SIGPIPE, SIG_IGN);
  pid_t child = fork();
  if (child == 0) {
    setsid();
    int slave = open(slaveName.c_str(), O_RDWR);  // the session's controlling terminal
    if (slave < 0) _exit(126);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ioctl(slave, TIOCSWINSZ, &size);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    if (slave > 2) close(slave);
    signal(SIGPIPE, SIG_DFL);
    execvp(arguments[2], arguments + 2);
    _exit(127);
  }
  EscapeState state;
  bool fromUser = true, toUser = true, linked = true;
  char bytes[16384];
  while (linked) {
    pollfd ends[2] = {{fromUser ? STDIN_FILENO : -1, POLLIN, 0}, {master, POLLIN, 0}};
    if (poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ends[0].revents != 0) {
      ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
      if (count <= 0) {
        fromUser = false;
      } else {
        std::string passed;
        linked = TakeEscapes(state, bytes, static_cast<size_t>(count), passed);
        WriteAll(master, passed.data(), passed.size());
      }
    }
    if (linked && ends[1].revents != 0) {
      ssize_t count = read(master, bytes, sizeof bytes);
      if (count <= 0) break;  // the program and everything on its terminal ended
      WriteAll(transcript, bytes, static_cast<size_t>(count));
      if (toUser) toUser = WriteAll(STDOUT_FILENO, bytes, static_cast<size_t>(count));
    }
  }
  close(master);  // after "~.": the hang-up
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  close(transcript);
  return linked ? StatusOf(status) : 255;
}
