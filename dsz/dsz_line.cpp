#include "dsz/dsz_line.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Bytes read from one side of the line and not yet written to the other.
// A side is read only when its passing is empty, so DSZ never takes more
// from the terminal than the driver is ready for.
struct Passing {
  char Bytes[16384];
  size_t Start = 0;  // the first byte not yet written
  size_t End = 0;    // one past the last byte read
};

// The ends DSZ relays between; -1 once an end is closed or given up.
struct Line {
  int FromTerminal = STDIN_FILENO;
  int ToTerminal = STDOUT_FILENO;
  int ToDriver = -1;          // the driver's standard input
  int FromDriver = -1;        // the driver's standard output
  int FromDriverErrors = -1;  // the driver's standard error
  Passing ForDriver;          // read from the terminal
  Passing ForTerminal;        // read from the driver
  std::string Messages;       // the driver's standard error, shown once it has ended
};

// Where the poll set watches each end.
enum LineEnd { WatchFromTerminal, WatchToDriver, WatchFromDriver, WatchToTerminal, WatchDriverErrors, WatchedEnds };

// The most of the driver's messages kept; the rest is dropped.
constexpr size_t MessageLimit = 65536;

// The terminal's mode before DSZ made it raw.
struct TerminalMode {
  bool Changed = false;
  termios Found{};
};

// What happened to a read or a write.
enum class Flow { Moved, Waiting, Ended };

// The signal handling DSZ keeps while the driver runs, to put back after.
struct SavedSignals {
  struct sigaction Interrupt {}, Quit {}, BrokenPipe {};
};

bool Pending(const Passing& passing) { return passing.Start < passing.End; }

void Clear(Passing& passing) { passing.Start = passing.End = 0; }

void CloseEnd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

Flow ReadInto(int fd, Passing& passing) {
  ssize_t count = read(fd, passing.Bytes, sizeof passing.Bytes);
  if (count > 0) {
    passing.Start = 0;
    passing.End = static_cast<size_t>(count);
    return Flow::Moved;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return Flow::Waiting;
  return Flow::Ended;
}

Flow WriteFrom(int fd, Passing& passing) {
  ssize_t count = write(fd, passing.Bytes + passing.Start, passing.End - passing.Start);
  if (count >= 0) {
    passing.Start += static_cast<size_t>(count);
    return Flow::Moved;
  }
  if (errno == EINTR || errno == EAGAIN) return Flow::Waiting;
  return Flow::Ended;
}

Flow KeepMessages(Line& line) {
  char bytes[4096];
  ssize_t count = read(line.FromDriverErrors, bytes, sizeof bytes);
  if (count > 0) {
    size_t room = MessageLimit - line.Messages.size();
    line.Messages.append(bytes, std::min(room, static_cast<size_t>(count)));
    return Flow::Moved;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return Flow::Waiting;
  return Flow::Ended;
}

void ShowMessages(const std::string& messages) {
  for (size_t done = 0; done < messages.size();) {
    ssize_t count = write(STDERR_FILENO, messages.data() + done, messages.size() - done);
    if (count < 0 && errno != EINTR) return;
    if (count > 0) done += static_cast<size_t>(count);
  }
}

void WatchEnds(const Line& line, pollfd ends[WatchedEnds]) {
  bool takeInput = !Pending(line.ForDriver) && line.ToDriver >= 0 && line.FromDriver >= 0;
  ends[WatchFromTerminal] = {takeInput ? line.FromTerminal : -1, POLLIN, 0};
  ends[WatchToDriver] = {Pending(line.ForDriver) ? line.ToDriver : -1, POLLOUT, 0};
  ends[WatchFromDriver] = {Pending(line.ForTerminal) ? -1 : line.FromDriver, POLLIN, 0};
  ends[WatchToTerminal] = {Pending(line.ForTerminal) ? line.ToTerminal : -1, POLLOUT, 0};
  ends[WatchDriverErrors] = {line.FromDriverErrors, POLLIN, 0};
}

// The terminal takes no more output: the driver's next write fails too.
void GiveUpTerminalOutput(Line& line) {
  line.ToTerminal = -1;
  Clear(line.ForTerminal);
  CloseEnd(line.FromDriver);
}

void PassDriverOutput(Line& line, const pollfd ends[WatchedEnds]) {
  if (ends[WatchFromDriver].revents != 0 && ReadInto(line.FromDriver, line.ForTerminal) == Flow::Ended)
    CloseEnd(line.FromDriver);
  if (ends[WatchToTerminal].revents != 0 && WriteFrom(line.ToTerminal, line.ForTerminal) == Flow::Ended)
    GiveUpTerminalOutput(line);
  if (ends[WatchDriverErrors].revents != 0 && KeepMessages(line) == Flow::Ended) CloseEnd(line.FromDriverErrors);
}

// Terminal input is not read once the driver's output has ended or is
// ending (so is the driver): it stays queued at the terminal.
void PassTerminalInput(Line& line, const pollfd ends[WatchedEnds]) {
  bool driverEnding = line.FromDriver < 0 || (ends[WatchFromDriver].revents & POLLHUP) != 0;
  if (ends[WatchFromTerminal].revents != 0 && !driverEnding &&
      ReadInto(line.FromTerminal, line.ForDriver) == Flow::Ended)
    line.FromTerminal = -1;
  if (ends[WatchToDriver].revents != 0 && WriteFrom(line.ToDriver, line.ForDriver) == Flow::Ended) {
    Clear(line.ForDriver);
    CloseEnd(line.ToDriver);
  }
  if (line.FromTerminal < 0 && !Pending(line.ForDriver)) CloseEnd(line.ToDriver);  // the driver reads end of file
}

// Relays until the driver's output has ended and all of it has been
// written to the terminal (or the terminal took no more), and its
// standard error has ended.
void Relay(Line& line) {
  while (line.FromDriver >= 0 || line.FromDriverErrors >= 0) {
    pollfd ends[WatchedEnds];
    WatchEnds(line, ends);
    if (poll(ends, WatchedEnds, -1) < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "DSZ: cannot watch the line: %s\n", std::strerror(errno));
      break;
    }
    PassDriverOutput(line, ends);
    PassTerminalInput(line, ends);
  }
}

void EnterRawMode(TerminalMode& mode) {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &mode.Found) != 0) return;
  termios raw = mode.Found;
  cfmakeraw(&raw);  // no echo, editing, CR/LF changes, XON/XOFF or signals; 8 bits
  raw.c_iflag &= ~(IXOFF | IXANY);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  mode.Changed = tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0;
}

// Waits until the output is handed over, then restores the saved mode
// after it: never discarding input or output.
void LeaveRawMode(const TerminalMode& mode) {
  if (isatty(STDOUT_FILENO)) tcdrain(STDOUT_FILENO);
  if (mode.Changed) tcsetattr(STDIN_FILENO, TCSADRAIN, &mode.Found);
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

// Makes fd the descriptor target, kept open across exec.
void MoveTo(int fd, int target) {
  if (fd == target)
    fcntl(fd, F_SETFD, 0);
  else
    dup2(fd, target);
}

// Pipes made close-on-exec: [0] reads, [1] writes.
struct DriverPipes {
  int Input[2] = {-1, -1};   // DSZ -> the driver's standard input
  int Output[2] = {-1, -1};  // the driver's standard output -> DSZ
  int Errors[2] = {-1, -1};  // the driver's standard error -> DSZ
  int Report[2] = {-1, -1};  // one byte when the driver could not be started
};

bool OpenPipes(DriverPipes& pipes) {
  return pipe2(pipes.Input, O_CLOEXEC) == 0 && pipe2(pipes.Output, O_CLOEXEC) == 0 &&
         pipe2(pipes.Errors, O_CLOEXEC) == 0 && pipe2(pipes.Report, O_CLOEXEC) == 0;
}

void ClosePipes(DriverPipes& pipes) {
  for (int* ends : {pipes.Input, pipes.Output, pipes.Errors, pipes.Report}) {
    CloseEnd(ends[0]);
    CloseEnd(ends[1]);
  }
}

[[noreturn]] void BecomeDriver(const std::vector<std::string>& names, const std::vector<std::string>& arguments,
                               const std::string& workingDirectory, const DriverPipes& pipes) {
  for (int signalNumber : {SIGINT, SIGQUIT, SIGPIPE}) signal(signalNumber, SIG_DFL);
  MoveTo(pipes.Input[0], STDIN_FILENO);
  MoveTo(pipes.Output[1], STDOUT_FILENO);
  MoveTo(pipes.Errors[1], STDERR_FILENO);
  int status = 126;
  if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0)
    std::fprintf(stderr, "DSZ: cannot enter %s: %s\n", workingDirectory.c_str(), std::strerror(errno));
  else
    status = ExecuteDriver(names, arguments);
  ssize_t ignored = write(pipes.Report[1], "!", 1);
  (void)ignored;
  _exit(status);
}

// After the fork: keeps DSZ's ends of the pipes and learns whether the
// driver started (its close-on-exec report pipe closes without a byte).
bool TakeDriverEnds(DriverPipes& pipes, Line& line) {
  CloseEnd(pipes.Input[0]);
  CloseEnd(pipes.Output[1]);
  CloseEnd(pipes.Errors[1]);
  CloseEnd(pipes.Report[1]);
  line.ToDriver = pipes.Input[1];
  line.FromDriver = pipes.Output[0];
  line.FromDriverErrors = pipes.Errors[0];
  pipes.Input[1] = pipes.Output[0] = pipes.Errors[0] = -1;
  for (int end : {line.ToDriver, line.FromDriver, line.FromDriverErrors}) fcntl(end, F_SETFL, O_NONBLOCK);
  char report;
  ssize_t count;
  while ((count = read(pipes.Report[0], &report, 1)) < 0 && errno == EINTR) {
  }
  CloseEnd(pipes.Report[0]);
  return count == 0;
}

int WaitForDriver(pid_t driver) {
  int status = 0;
  while (waitpid(driver, &status, 0) < 0)
    if (errno != EINTR) return 126;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Starts the driver and relays the line until it has ended.
int RunDriver(const std::vector<std::string>& names, const std::vector<std::string>& arguments,
              const std::string& workingDirectory, DriverPipes& pipes) {
  pid_t driver = fork();
  if (driver < 0) return -1;
  if (driver == 0) BecomeDriver(names, arguments, workingDirectory, pipes);
  Line line;
  TerminalMode mode;
  if (TakeDriverEnds(pipes, line)) {
    EnterRawMode(mode);
  } else {  // only its message to take
    CloseEnd(line.ToDriver);
    CloseEnd(line.FromDriver);
  }
  Relay(line);
  for (int* end : {&line.ToDriver, &line.FromDriver, &line.FromDriverErrors}) CloseEnd(*end);
  int status = WaitForDriver(driver);
  LeaveRawMode(mode);
  ShowMessages(line.Messages);
  return status;
}

}  // namespace

int RunOnLine(const std::vector<std::string>& names, const std::vector<std::string>& arguments,
              const std::string& workingDirectory) {
  SavedSignals saved;
  IgnoreSignals(saved);
  DriverPipes pipes;
  int status = OpenPipes(pipes) ? RunDriver(names, arguments, workingDirectory, pipes) : -1;
  int error = errno;
  ClosePipes(pipes);
  RestoreSignals(saved);
  if (status >= 0) return status;
  std::fprintf(stderr, "DSZ: cannot start %s: %s\n", names.front().c_str(), std::strerror(error));
  return 126;
}

int ExecuteDriver(const std::vector<std::string>& names, const std::vector<std::string>& arguments) {
  int firstError = 0;
  for (const std::string& name : names) {
    std::vector<char*> words = {const_cast<char*>(name.c_str())};
    for (const std::string& argument : arguments) words.push_back(const_cast<char*>(argument.c_str()));
    words.push_back(nullptr);
    execvp(name.c_str(), words.data());
    if (firstError == 0) firstError = errno;
  }
  std::fprintf(stderr, "DSZ: cannot start %s: %s (the lrzsz package provides it)\n", names.front().c_str(),
               std::strerror(firstError));
  return 127;
}
