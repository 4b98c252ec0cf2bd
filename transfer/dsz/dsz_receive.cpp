/*
 * Handles the receiving side around the DSZ driver. Files arrive in a private directory, either a
 * fresh mkdtemp one or the leftover resume directory. They are then moved into the target
 * directory without ever overwriting, and partial files are kept for a later resume. RunAndWait
 * runs the driver inside a given working directory. DeliverAll merges the receiving directory into
 * the target, and KeepPartialFiles keeps whatever is left there. A move that meets an existing
 * name merges directories recursively or takes name.0 to name.999, and each completed move is
 * appended to delivered.
 */
#include "transfer/dsz/dsz_receive.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

// The fixed name lets a later receive with resume find the same directory again.
const char* const ResumeDirectoryName = ".DSZ-resume";

namespace {

std::string Joined(const std::string& directory, const std::string& name) {
  // Joined("", "x") gives "x" and Joined("/d/", "x") gives "/d/x", so no slash is doubled.
  return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool IsRealDirectory(const std::string& path) {
  struct stat status;
  // lstat is used, so a symlink to a directory does not count as a directory.
  return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool Exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

// rename() that fails with EEXIST instead of replacing to. File systems
// without RENAME_NOREPLACE get link and unlink (files) or a look first
// (directories).
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the existence check and the move a single step.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only EINVAL or ENOSYS (flag unsupported) lead to the fallbacks; EEXIST and every other error
  // are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (IsRealDirectory(from)) {
    if (Exists(to)) {
      errno = EEXIST;
      return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
  }
  // link fails with EEXIST when to already exists, which keeps the no-replace rule for files; the
  // unlink then removes the old name.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

std::string Failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool MergeDirectory(const std::string& from, const std::string& to, std::vector<Delivery>& delivered,
                    std::string& error) {
  std::error_code code;
  std::vector<std::string> names;
  // The names are collected first, so moving entries out never happens while the directory is
  // being iterated.
  for (const auto& entry : std::filesystem::directory_iterator(from, code))
    names.push_back(entry.path().filename().string());
  if (code) {
    error = "cannot read " + from + ": " + code.message();
    return false;
  }
  for (const std::string& name : names)
    if (!MoveWithoutReplacing(Joined(from, name), Joined(to, name), delivered, error)) return false;
  rmdir(from.c_str());
  return true;
}

bool MoveToNumberedName(const std::string& from, const std::string& to, std::vector<Delivery>& delivered,
                        std::string& error) {
  for (int number = 0; number < 1000; ++number) {
    // For to "/d/a.zip" the tries are "/d/a.zip.0", "/d/a.zip.1" and so on.
    std::string candidate = to + "." + std::to_string(number);
    if (RenameWithoutReplacing(from, candidate)) {
      // Each Delivery keeps the wanted name and the name actually used.
      delivered.push_back({to, candidate});
      return true;
    }
    if (errno != EEXIST) {
      error = Failure("cannot move the received file to", candidate);
      return false;
    }
  }
  error = "no free name for " + to + " (" + to + ".0 to .999 are taken); the file stays in " + from;
  return false;
}

void SetDefaultSignals() {
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
}

[[noreturn]] void ExecuteOrExit(const std::vector<std::string>& names, const std::vector<std::string>& arguments) {
  // _exit is used so the forked child runs none of the parent's exit handlers and flushes none of
  // its stdio buffers.
  _exit(ExecuteDriver(names, arguments));
}

}  // namespace

bool OpenReceivingDirectory(const std::string& directory, bool resume, std::string& receiving,
                            std::string& error) {
  std::string resumeDirectory = Joined(directory, ResumeDirectoryName);
  // Resume takes the directory only when it is a real directory, not a symlink or a file.
  if (resume && IsRealDirectory(resumeDirectory)) {
    receiving = resumeDirectory;
    return true;
  }
  std::string pattern = Joined(directory, ".DSZ-XXXXXX");
  // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created path.
  if (mkdtemp(pattern.data()) == nullptr) {
    error = Failure("cannot make a receiving directory in", directory);
    return false;
  }
  receiving = pattern;
  return true;
}

bool MoveWithoutReplacing(const std::string& from, const std::string& to, std::vector<Delivery>& delivered,
                          std::string& error) {
  if (RenameWithoutReplacing(from, to)) {
    delivered.push_back({to, to});
    return true;
  }
  if (errno != EEXIST) {
    error = Failure("cannot move the received file to", to);
    return false;
  }
  // Only two real directories are merged; a file meeting a directory, or the other way round, gets
  // a numbered name.
  if (IsRealDirectory(from) && IsRealDirectory(to)) return MergeDirectory(from, to, delivered, error);
  return MoveToNumberedName(from, to, delivered, error);
}

bool DeliverAll(const std::string& receiving, const std::string& directory, std::vector<Delivery>& delivered,
                std::string& error) {
  return MergeDirectory(receiving, directory, delivered, error);
}

std::string KeepPartialFiles(const std::string& receiving, const std::string& directory) {
  // rmdir succeeds only on an empty directory: nothing partial was left, so "" is returned.
  if (rmdir(receiving.c_str()) == 0) return "";
  std::string resumeDirectory = Joined(directory, ResumeDirectoryName);
  if (receiving == resumeDirectory) return receiving;
  if (RenameWithoutReplacing(receiving, resumeDirectory)) return resumeDirectory;
  return receiving;
}

int RunAndWait(const std::vector<std::string>& names, const std::vector<std::string>& arguments,
               const std::string& workingDirectory) {
  // The old actions are saved so they can be restored after the wait.
  struct sigaction ignore {}, oldInterrupt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &oldInterrupt);  // Ctrl-C is for the driver
  sigaction(SIGQUIT, &ignore, &oldQuit);
  pid_t child = fork();
  if (child == 0) {
    // Ignored signals stay ignored across exec, so the child resets them to the defaults first.
    SetDefaultSignals();
    if (chdir(workingDirectory.c_str()) != 0) {
      std::fprintf(stderr, "DSZ: cannot enter %s: %s\n", workingDirectory.c_str(), std::strerror(errno));
      _exit(126);
    }
    ExecuteOrExit(names, arguments);
  }
  int status = 0;
  int result = child < 0 ? -1 : 0;
  // waitpid is retried whenever a signal interrupts it.
  if (child > 0)
    while ((result = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
  sigaction(SIGINT, &oldInterrupt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (result < 0) {
    std::fprintf(stderr, "DSZ: cannot start %s: %s\n", names.front().c_str(), std::strerror(errno));
    return 126;
  }
  // Death by signal 9 gives 137; otherwise the driver's own exit status is returned.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

int ExecuteDriver(const std::vector<std::string>& names, const std::vector<std::string>& arguments) {
  int firstError = 0;
  for (const std::string& name : names) {
    std::vector<char*> words = {const_cast<char*>(name.c_str())};
    for (const std::string& argument : arguments) words.push_back(const_cast<char*>(argument.c_str()));
    words.push_back(nullptr);
    // execvp returns only on failure. The next name is then tried, and the first error is kept for
    // the message.
    execvp(name.c_str(), words.data());
    if (firstError == 0) firstError = errno;
  }
  std::fprintf(stderr, "DSZ: cannot start %s: %s (the lrzsz package provides it)\n", names.front().c_str(),
               std::strerror(firstError));
  return 127;
}
