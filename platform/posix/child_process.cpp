/*
 * Starts a child program and reports whether it started, using a close-on-exec pipe: the forked
 * child resets its signals, sets up its descriptors and directory, then tries each name with
 * execvp. If every step works, exec closes the pipe and the parent's read sees end-of-file. If a
 * step fails, the child writes a StartReport and exits, and the parent reaps it. The other
 * functions wait for, signal or watch a child by its id, and walk /proc for its ancestors' names.
 */
#include "platform/posix/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// What the child writes on its close-on-exec report pipe when a step fails.
struct StartReport {
  // The errno of the failed step; the parent treats a read of exactly sizeof StartReport bytes as
  // "did not start".
  int Error;
  // 1 when chdir or fchdir failed, else 0.
  int EnteringDirectory;
};

// Makes fd the descriptor target, kept open across exec.
void MoveTo(int fd, int target) {
  if (fd < 0) return;
  // dup2 onto the same number changes nothing, so a descriptor already in place has its
  // close-on-exec flag cleared directly instead.
  if (fd == target) fcntl(fd, F_SETFD, 0);
  else dup2(fd, target);
}

[[noreturn]] void Fail(int report, int error, bool enteringDirectory) {
  StartReport failure = {error, enteringDirectory ? 1 : 0};
  ssize_t ignored = write(report, &failure, sizeof failure);
  (void)ignored;
  // The parent learns the reason from the report, not from this status.
  _exit(127);
}

[[noreturn]] void BecomeChild(const ChildStart& start, int report) {
  // Ignored dispositions and the blocked mask survive exec, so both are reset here rather than
  // inherited.
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) signal(signalNumber, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  MoveTo(start.Input, STDIN_FILENO);
  MoveTo(start.Output, STDOUT_FILENO);
  MoveTo(start.Errors, STDERR_FILENO);
  if (!start.Path.empty()) setenv("PATH", start.Path.c_str(), 1);
  if (!start.WorkingDirectory.empty() && chdir(start.WorkingDirectory.c_str()) != 0)
    Fail(report, errno, true);
  if (start.WorkingDirectoryDescriptor >= 0 && fchdir(start.WorkingDirectoryDescriptor) != 0)
    Fail(report, errno, true);
  int firstError = 0;
  for (const std::string& name : start.Names) {
    std::vector<char*> words = {const_cast<char*>(name.c_str())};
    for (const std::string& argument : start.Arguments) words.push_back(const_cast<char*>(argument.c_str()));
    words.push_back(nullptr);
    // execvp returns only on failure, so the loop then moves on to the next name; on success exec
    // closes the report pipe with nothing written.
    execvp(name.c_str(), words.data());
    // Only the first name's errno is kept: with ["no-such", "sh"] both failing, the report carries
    // the missing program's error.
    if (firstError == 0) firstError = errno;
  }
  Fail(report, firstError, false);
}

}  // namespace

StartedChild StartChild(const ChildStart& start) {
  StartedChild started;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    started.Error = errno;
    return started;
  }
  pid_t child = fork();
  if (child == 0) BecomeChild(start, report[1]);
  if (child < 0) started.Error = errno;
  // The parent must drop its write end, or the read below would never see end-of-file after a
  // successful exec.
  close(report[1]);
  StartReport failure{};
  ssize_t got = 0;
  if (child > 0) {
    // Blocks until exec closes the pipe (0 bytes) or a report arrives; EINTR retries.
    do got = read(report[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
  }
  close(report[0]);
  // On fork failure both ends are already closed and Error is set.
  if (child < 0) return started;
  if (got == static_cast<ssize_t>(sizeof failure)) {  // it did not start: reap it
    WaitForChild(child);
    started.Error = failure.Error;
    started.EnteringDirectory = failure.EnteringDirectory != 0;
    return started;
  }
  started.Id = child;
  return started;
}

int WaitForChild(int id) {
  int status = 0;
  // An interrupted wait is retried; any other failure returns 0.
  while (waitpid(id, &status, 0) < 0)
    if (errno != EINTR) return 0;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // For example, a child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

int WatchChildEnd(int id) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, id, 0));
#else
  (void)id;
  return -1;
#endif
}

void AskChildToEnd(int id) { kill(id, SIGTERM); }

void KillChild(int id) { kill(id, SIGKILL); }

std::string ErrorText(int error) { return std::strerror(error); }

std::vector<std::string> AncestorNames(int id) {
  std::vector<std::string> names;
  // The 64-step cap bounds the walk; it also ends when id reaches 0, which is init's listed
  // parent.
  for (int step = 0; id > 0 && step < 64; ++step) {
    std::ifstream file("/proc/" + std::to_string(id) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name sits between the first "(" and the last ")", since a name may itself contain
    // parentheses.
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) break;
    names.push_back(stat.substr(open + 1, close - open - 1));
    int parent = 0;
    // After ")" come the one-letter state, skipped by %*c, and the parent's id; a process listed
    // as its own parent ends the walk.
    if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) != 1 || parent == id) break;
    id = parent;
  }
  return names;
}
