#include "dsz/dsz_receive.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "dsz/dsz_request.h"

const char* const ResumeDirectoryName = ".DSZ-resume";

namespace {

bool IsRealDirectory(const std::string& path) {
  struct stat status;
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
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (IsRealDirectory(from)) {
    if (Exists(to)) {
      errno = EEXIST;
      return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
  }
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
  for (const auto& entry : std::filesystem::directory_iterator(from, code))
    names.push_back(entry.path().filename().string());
  if (code) {
    error = "cannot read " + from + ": " + code.message();
    return false;
  }
  for (const std::string& name : names)
    if (!MoveWithoutReplacing(JoinedPath(from, name), JoinedPath(to, name), delivered, error)) return false;
  rmdir(from.c_str());
  return true;
}

// What became of one try to move a file under a name.
enum class Move { Done, Taken, Failed };

// Moves from to candidate unless candidate is taken; delivered gets it as
// the file wanted at to.
Move TryMove(const std::string& from, const std::string& to, const std::string& candidate,
             std::vector<Delivery>& delivered, std::string& error) {
  if (RenameWithoutReplacing(from, candidate)) {
    delivered.push_back({to, candidate});
    return Move::Done;
  }
  if (errno == EEXIST) return Move::Taken;
  error = Failure("cannot move the received file to", candidate);
  return Move::Failed;
}

bool MoveToNumberedName(const std::string& from, const std::string& to, std::vector<Delivery>& delivered,
                        std::string& error) {
  for (int number = 0; number < 1000; ++number) {
    Move move = TryMove(from, to, to + "." + std::to_string(number), delivered, error);
    if (move != Move::Taken) return move == Move::Done;
  }
  error = "no free name for " + to + " (" + to + ".0 to .999 are taken); the file stays in " + from;
  return false;
}

// Why the resume directory at path cannot be trusted; empty when it can.
std::string ResumeDirectoryDistrust(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return "cannot be read";
  if (!S_ISDIR(status.st_mode)) return "is not a directory";
  if (status.st_uid != geteuid()) return "belongs to someone else";
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "may be written by others";
  DIR* entries = opendir(path.c_str());
  if (entries == nullptr) return "cannot be read";
  std::string distrust;
  while (dirent* entry = readdir(entries)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat file;
    if (fstatat(dirfd(entries), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0) distrust = "cannot be read";
    else if (!S_ISREG(file.st_mode)) distrust = "holds " + name + ", which is not a plain file";
    else if (file.st_uid != geteuid()) distrust = "holds " + name + ", which belongs to someone else";
    else if (file.st_nlink != 1) distrust = "holds " + name + ", which has other names (links)";
    if (!distrust.empty()) break;
  }
  closedir(entries);
  return distrust;
}

// Empty files of a download that broke off hold nothing to resume: lrzsz
// makes a file as its header arrives, before any of its data.
void DropEmptyFiles(const std::string& receiving) {
  DIR* entries = opendir(receiving.c_str());
  if (entries == nullptr) return;
  while (dirent* entry = readdir(entries)) {
    struct stat file;
    if (fstatat(dirfd(entries), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode) &&
        file.st_size == 0)
      unlinkat(dirfd(entries), entry->d_name, 0);
  }
  closedir(entries);
}

}  // namespace

bool OpenReceivingDirectory(const std::string& directory, bool resume, std::string& receiving,
                            std::string& error, std::string& notice) {
  std::string resumeDirectory = JoinedPath(directory, ResumeDirectoryName);
  notice.clear();
  if (resume && Exists(resumeDirectory)) {
    std::string distrust = ResumeDirectoryDistrust(resumeDirectory);
    if (distrust.empty()) {
      receiving = resumeDirectory;
      return true;
    }
    notice = resumeDirectory + " " + distrust + ": it is left alone and the download starts afresh";
  }
  std::string pattern = JoinedPath(directory, ".DSZ-XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) {
    error = Failure("cannot make a receiving directory in", directory);
    return false;
  }
  receiving = pattern;
  return true;
}

bool MoveWithoutReplacing(const std::string& from, const std::string& to, std::vector<Delivery>& delivered,
                          std::string& error) {
  Move move = TryMove(from, to, to, delivered, error);
  if (move != Move::Taken) return move == Move::Done;
  if (IsRealDirectory(from) && IsRealDirectory(to)) return MergeDirectory(from, to, delivered, error);
  return MoveToNumberedName(from, to, delivered, error);
}

bool DeliverAll(const std::string& receiving, const std::string& directory, std::vector<Delivery>& delivered,
                std::string& error) {
  return MergeDirectory(receiving, directory, delivered, error);
}

std::string KeepPartialFiles(const std::string& receiving, const std::string& directory) {
  DropEmptyFiles(receiving);
  if (rmdir(receiving.c_str()) == 0) return "";
  std::string resumeDirectory = JoinedPath(directory, ResumeDirectoryName);
  if (receiving == resumeDirectory) return receiving;
  if (RenameWithoutReplacing(receiving, resumeDirectory)) return resumeDirectory;
  return receiving;
}
