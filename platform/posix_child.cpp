#include "platform/posix_child.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* DefaultInterpreter = "/bin/sh";
constexpr const char* DefaultPath = "/usr/local/bin:/usr/bin:/bin";

// The command after " /C " (DOS accepts the switch in either case).
bool CommandOfArgumentText(const std::string& argumentText, std::string& command) {
  // Leading spaces are skipped, then "/", a "c" in either case, and a space or the end must
  // follow; for example "  /C ls -l" gives "ls -l", "/c" gives an empty command and "/cx" is
  // refused.
  size_t start = argumentText.find_first_not_of(' ');
  if (start == std::string::npos || argumentText.compare(start, 1, "/") != 0) return false;
  if (start + 1 >= argumentText.size() || (argumentText[start + 1] | 0x20) != 'c') return false;
  size_t after = start + 2;
  if (after < argumentText.size() && argumentText[after] != ' ') return false;
  command = after < argumentText.size() ? argumentText.substr(after + 1) : "";
  return true;
}

// Compares each colon-separated entry exactly, so "/usr/bin" does not match "/usr/bin/" and an
// empty entry matches only an empty directory.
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
  // The dispositions in force before are returned so RestoreAfterWait can put them back once the
  // child has been reaped.
  SavedHandlers saved;
  struct sigaction ignore {}, standard {};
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

[[noreturn]] void ExecChild(const ChildCommand& command, const std::string& path, int report) {
  // The child must not inherit Porthaul's handlers or blocked signals, or it would react to Ctrl-C
  // and the others as Porthaul does instead of as a fresh program.
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) signal(signalNumber, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setenv("PATH", path.c_str(), 1);
  std::vector<char*> words;
  for (const std::string& word : command.Words) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  execvp(words[0], words.data());
  // Reached only when execvp fails: errno goes through the report pipe so the parent can tell a
  // failed start apart from a command that itself exits with 127.
  int error = errno;
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

int StatusNumber(int status) {
  // A normal exit gives its status, and death by a signal gives 128 plus the signal number; any
  // other state gives 0.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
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
  // With "/C", the command is run through program, or /bin/sh when none is named, as "-c command";
  // otherwise the program runs with no arguments, or the user's shell, or /bin/sh.
  if (CommandOfArgumentText(argumentText, command))
    return {{program.empty() ? DefaultInterpreter : program, "-c", command}};
  if (!program.empty()) return {{program}};
  return {{shell.empty() ? DefaultInterpreter : shell}};
}

std::string PathForChildren(const std::string& userPath, bool pathSet,
                            const std::vector<std::string>& helperDirectories) {
  // An unset PATH gets the default list; a set but empty one stays empty, so the first helper
  // directory becomes the whole path. For example, "/usr/bin" with helpers "/opt/libexec/porthaul"
  // and "/opt/bin" gives "/usr/bin:/opt/libexec/porthaul:/opt/bin".
  std::string path = pathSet ? userPath : DefaultPath;
  for (const std::string& directory : helperDirectories) {
    if (directory.empty() || PathHolds(path, directory)) continue;
    path = path.empty() ? directory : path + ":" + directory;
  }
  return path;
}

std::vector<std::string> HelperDirectories(const std::string& programPath) {
  std::string own = DirectoryOf(programPath);
  // A program path without a slash gives no helper directories. "/opt/p/bin/porthaul" gives
  // "/opt/p/libexec/porthaul" and "/opt/p/bin"; a prefix of "/" drops its slash so the result does
  // not start with two slashes.
  if (own.empty()) return {};
  std::string prefix = DirectoryOf(own);
  return {(prefix == "/" ? "" : prefix) + "/libexec/porthaul", own};
}

std::string DirectoryOf(const std::string& path) {
  // "a/b" gives "a", "/x" gives "/", and a name without a slash gives "".
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

ChildOutcome SpawnAndWait(const ChildCommand& command, const std::string& path) {
  int report[2];
  // The pipe is close-on-exec: a successful exec closes the child's write end, so the parent's
  // read sees end of file, while a failed exec sends its errno.
  if (pipe2(report, O_CLOEXEC) != 0) return {false, 127};
  SavedHandlers saved = PrepareToWait();
  pid_t child = fork();
  int error = child < 0 ? errno : 0;
  if (child == 0) ExecChild(command, path, report[1]);
  // The parent must close its own write end, or the read below would never see end of file.
  close(report[1]);
  ssize_t got = 0;
  if (child > 0) {
    // Blocks until the exec succeeds (0 bytes) or fails (errno). When fork failed, no read is
    // made, and error already holds fork's errno.
    do got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
  }
  close(report[0]);
  int status = 0;
  // The child is always reaped, even after a failed exec, and a wait interrupted by a signal is
  // retried.
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  RestoreAfterWait(saved);
  if (child < 0 || got == static_cast<ssize_t>(sizeof error)) {
    ReportStartFailure(command.Words[0], error);
    return {false, 127};
  }
  return {true, StatusNumber(status)};
}
