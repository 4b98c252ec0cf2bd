#include "platform/posix/posix_child.h"

#include "platform/posix/child_process.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/posix/posix_terminal.h"

namespace {

constexpr const char* DefaultInterpreter = "/bin/sh";
constexpr const char* DefaultPath = "/usr/local/bin:/usr/bin:/bin";
constexpr int EndingGraceSeconds = 5;  // a child told to end gets this long

// The command after " /C " (DOS accepts the switch in either case).
bool CommandOfArgumentText(const std::string& argumentText, std::string& command) {
  size_t start = argumentText.find_first_not_of(' ');
  if (start == std::string::npos || argumentText.compare(start, 1, "/") != 0) return false;
  if (start + 1 >= argumentText.size() || (argumentText[start + 1] | 0x20) != 'c') return false;
  size_t after = start + 2;
  if (after < argumentText.size() && argumentText[after] != ' ') return false;
  command = after < argumentText.size() ? argumentText.substr(after + 1) : "";
  return true;
}

bool PathHolds(const std::string& path, const std::string& directory) {
  size_t start = 0;
  for (;;) {
    size_t end = path.find(':', start);
    if (path.substr(start, end == std::string::npos ? std::string::npos : end - start) == directory)
      return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

struct SavedHandlers {
  struct sigaction Interrupt, Quit, Stop;
};

// Porthaul waits through the child's Ctrl-C and Ctrl-\; Ctrl-Z stops it
// together with the child, as the shell's job.
SavedHandlers PrepareToWait() {
  SavedHandlers saved;
  struct sigaction ignore {
  }, standard{};
  ignore.sa_handler = SIG_IGN;
  standard.sa_handler = SIG_DFL;
  sigaction(SIGINT, &ignore, &saved.Interrupt);
  sigaction(SIGQUIT, &ignore, &saved.Quit);
  sigaction(SIGTSTP, &standard, &saved.Stop);
  return saved;
}

void RestoreAfterWait(const SavedHandlers& saved) {
  sigaction(SIGINT, &saved.Interrupt, nullptr);
  sigaction(SIGQUIT, &saved.Quit, nullptr);
  sigaction(SIGTSTP, &saved.Stop, nullptr);
}

// The signals the wait takes itself: the child's end, and SIGTERM and
// SIGHUP, which are passed on to the child.
sigset_t WaitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGCHLD);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

timespec TimeLeft(const timespec& from, const timespec& to) {
  timespec left = {to.tv_sec - from.tv_sec, to.tv_nsec - from.tv_nsec};
  if (left.tv_nsec < 0) {
    left.tv_nsec += 1000000000L;
    --left.tv_sec;
  }
  return left;
}

// True once the child has ended (or is not ours any more), leaving it for
// WaitForChild to reap.
bool HasEnded(pid_t child) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    if (errno != EINTR) return true;
  return info.si_pid == child;
}

// Waits (asleep in sigtimedwait, the signals blocked) until the child ends.
// SIGTERM or SIGHUP is passed on to the child and noted in endingSignal;
// then the wait lasts until the child has ended or the grace time is over.
// True when the child ended.
bool WaitPassingSignals(pid_t child, int& endingSignal) {
  sigset_t signals = WaitSignals();
  timespec deadline{};
  for (;;) {
    if (HasEnded(child)) return true;
    int arrived;
    if (endingSignal == 0) {
      arrived = sigwaitinfo(&signals, nullptr);
    } else {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      timespec left = TimeLeft(now, deadline);
      if (left.tv_sec < 0) return false;
      arrived = sigtimedwait(&signals, nullptr, &left);
    }
    if (arrived == SIGTERM || arrived == SIGHUP) {
      if (endingSignal == 0) {
        endingSignal = arrived;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += EndingGraceSeconds;
      }
      kill(child, arrived);
    }
  }
}

void ReportStartFailure(const std::string& interpreter, int error) {
  std::string line = "porthaul: cannot start " + interpreter + ": " + std::strerror(error) + "\r\n";
  ssize_t ignored = write(STDOUT_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace

ChildCommand CommandForChild(const std::string& program, const std::string& argumentText,
                             const std::string& shell) {
  std::string command;
  if (CommandOfArgumentText(argumentText, command))
    return {{program.empty() ? DefaultInterpreter : program, "-c", command}};
  if (!program.empty()) return {{program}};
  return {{shell.empty() ? DefaultInterpreter : shell}};
}

std::string PathForChildren(const std::string& userPath, bool pathSet,
                            const std::vector<std::string>& helperDirectories) {
  std::string path = pathSet ? userPath : DefaultPath;
  for (const std::string& directory : helperDirectories) {
    if (directory.empty() || PathHolds(path, directory)) continue;
    path = path.empty() ? directory : path + ":" + directory;
  }
  return path;
}

std::vector<std::string> HelperDirectories(const std::string& programPath) {
  std::string own = DirectoryOf(programPath);
  if (own.empty()) return {};
  std::string prefix = DirectoryOf(own);
  return {(prefix == "/" ? "" : prefix) + "/libexec/porthaul", own};
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

ChildOutcome SpawnAndWait(TerminalSession& session, const ChildCommand& command, const std::string& path) {
  ChildStart start;
  start.Names = {command.Words[0]};
  start.Arguments.assign(command.Words.begin() + 1, command.Words.end());
  start.Path = path;
  SavedHandlers saved = PrepareToWait();
  sigset_t waitSignals = WaitSignals(), before;
  sigprocmask(SIG_BLOCK, &waitSignals, &before);  // the child starts with none blocked
  StartedChild child = StartChild(start);
  int status = 0;
  int endingSignal = 0;
  bool ended = child.Id >= 0 && WaitPassingSignals(child.Id, endingSignal);
  if (child.Id >= 0) QuietenLine(session);  // at once: what the far end still sends is no input and no signal
  if (ended) status = WaitForChild(child.Id);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  RestoreAfterWait(saved);
  // Told to end while the child ran: the child has ended, or has had its time.
  if (endingSignal != 0) EndWithTerminalRestored(session, 128 + endingSignal);
  if (child.Id < 0) {
    ReportStartFailure(command.Words[0], child.Error);
    return {false, 127};
  }
  return {true, status};
}
