#include "dsz/dsz_receive.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "dsz/dsz_request.h"

const char* const ResumeDirectoryName = ".DSZ-resume";

namespace {

constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool StatusAt(int directory, const std::string& name, struct stat& status) {
  return fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsRealDirectoryAt(int directory, const std::string& name) {
  struct stat status;
  return StatusAt(directory, name, status) && S_ISDIR(status.st_mode);
}

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether name in receiving's parent is still the receiving directory
// (another user may have renamed it and put something else there).
bool StillNamed(const ReceivingDirectory& receiving, const std::string& name) {
  struct stat open, named;
  return fstat(receiving.Descriptor, &open) == 0 && StatusAt(receiving.Parent, name, named) &&
         SameFile(open, named);
}

// The mount a descriptor lies on; 0 where the system does not say.
unsigned long long MountOf(int fd) {
  struct statx status {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0) return 0;
  return (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0;
}

// renameat() that fails with EEXIST instead of replacing to. File systems
// without RENAME_NOREPLACE get link and unlink (files) or a look first
// (directories).
bool RenameWithoutReplacing(int fromDirectory, const std::string& from, int toDirectory,
                            const std::string& to) {
  if (renameat2(fromDirectory, from.c_str(), toDirectory, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (IsRealDirectoryAt(fromDirectory, from)) {
    struct stat taken;
    if (StatusAt(toDirectory, to, taken)) {
      errno = EEXIST;
      return false;
    }
    return renameat(fromDirectory, from.c_str(), toDirectory, to.c_str()) == 0;
  }
  if (linkat(fromDirectory, from.c_str(), toDirectory, to.c_str(), 0) != 0) return false;
  unlinkat(fromDirectory, from.c_str(), 0);
  return true;
}

std::string Failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// The names in an open directory, "." and ".." left out; false when it
// cannot be read.
bool NamesIn(int directory, std::vector<std::string>& names) {
  int reader = fcntl(directory, F_DUPFD_CLOEXEC, 0);
  DIR* entries = reader < 0 ? nullptr : fdopendir(reader);
  if (entries == nullptr) {
    if (reader >= 0) close(reader);
    return false;
  }
  rewinddir(entries);
  while (dirent* entry = readdir(entries)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(entries);
  return true;
}

// The deepest directories FilesUnder goes into.
constexpr int DeepestDirectories = 64;

// The plain files under an open directory, at any depth within
// DeepestDirectories, with their sizes: their paths below it after below.
void FilesUnder(int directory, const std::string& below, int depth,
                std::vector<std::pair<std::string, long long>>& files) {
  std::vector<std::string> names;
  if (depth > DeepestDirectories || !NamesIn(directory, names)) return;
  for (const std::string& name : names) {
    struct stat status;
    if (!StatusAt(directory, name, status)) continue;
    if (S_ISREG(status.st_mode)) files.emplace_back(below + name, static_cast<long long>(status.st_size));
    if (!S_ISDIR(status.st_mode)) continue;
    int inner = openat(directory, name.c_str(), DirectoryFlags);
    if (inner < 0) continue;
    FilesUnder(inner, below + name + "/", depth + 1, files);
    close(inner);
  }
}

// A directory moved whole: its delivery becomes one for each file in it,
// found through the directory itself (open before the move).
void DeliverFilesOf(int moved, std::vector<Delivery>& delivered) {
  Delivery directory = delivered.back();
  delivered.pop_back();
  std::vector<std::pair<std::string, long long>> files;
  FilesUnder(moved, "", 0, files);
  for (const auto& [path, bytes] : files)
    delivered.push_back({JoinedPath(directory.Wanted, path), JoinedPath(directory.Actual, path), bytes});
}

// An open directory and its path, for the moves.
struct Place {
  int Descriptor;
  std::string Path;
};

bool MoveEntry(const Place& from, const std::string& name, const Place& to, std::vector<Delivery>& delivered,
               std::string& error);

bool MergeDirectory(const Place& from, const Place& to, std::vector<Delivery>& delivered,
                    std::string& error) {
  std::vector<std::string> names;
  if (!NamesIn(from.Descriptor, names)) {
    error = Failure("cannot read", from.Path);
    return false;
  }
  for (const std::string& name : names)
    if (!MoveEntry(from, name, to, delivered, error)) return false;
  return true;
}

// Merges the directory name of from into the directory of that name in to.
bool MergeSubdirectory(const Place& from, const std::string& name, const Place& to,
                       std::vector<Delivery>& delivered, std::string& error) {
  Place inner = {openat(from.Descriptor, name.c_str(), DirectoryFlags), JoinedPath(from.Path, name)};
  Place outer = {openat(to.Descriptor, name.c_str(), DirectoryFlags), JoinedPath(to.Path, name)};
  bool merged = inner.Descriptor >= 0 && outer.Descriptor >= 0;
  if (!merged) error = Failure("cannot open", inner.Descriptor < 0 ? inner.Path : outer.Path);
  merged = merged && MergeDirectory(inner, outer, delivered, error);
  if (inner.Descriptor >= 0) close(inner.Descriptor);
  if (outer.Descriptor >= 0) close(outer.Descriptor);
  if (merged) unlinkat(from.Descriptor, name.c_str(), AT_REMOVEDIR);
  return merged;
}

// What became of one try to move a file under a name.
enum class Move { Done, Taken, Failed };

// Moves name of from to candidate in to unless candidate is taken;
// delivered gets it as the file wanted under name.
Move TryMove(const Place& from, const std::string& name, const Place& to, const std::string& candidate,
             long long bytes, std::vector<Delivery>& delivered, std::string& error) {
  if (RenameWithoutReplacing(from.Descriptor, name, to.Descriptor, candidate)) {
    delivered.push_back({JoinedPath(to.Path, name), JoinedPath(to.Path, candidate), bytes});
    return Move::Done;
  }
  if (errno == EEXIST) return Move::Taken;
  error = Failure("cannot move the received file to", JoinedPath(to.Path, candidate));
  return Move::Failed;
}

// A taken name's other names: NAME.0 to NAME.999.
constexpr int FreeNames = 1000;

bool MoveEntry(const Place& from, const std::string& name, const Place& to, std::vector<Delivery>& delivered,
               std::string& error) {
  struct stat status;
  if (!StatusAt(from.Descriptor, name, status)) {
    error = Failure("cannot read", JoinedPath(from.Path, name));
    return false;
  }
  bool directory = S_ISDIR(status.st_mode);
  long long bytes = directory ? 0 : static_cast<long long>(status.st_size);
  int moved = directory ? openat(from.Descriptor, name.c_str(), DirectoryFlags) : -1;
  auto done = [&](Move move) {
    if (move == Move::Done && moved >= 0) DeliverFilesOf(moved, delivered);
    if (moved >= 0) close(moved);
    return move == Move::Done;
  };
  Move move = TryMove(from, name, to, name, bytes, delivered, error);
  if (move != Move::Taken) return done(move);
  if (directory && IsRealDirectoryAt(to.Descriptor, name)) {
    done(Move::Failed);
    return MergeSubdirectory(from, name, to, delivered, error);
  }
  for (int number = 0; number < FreeNames; ++number) {
    move = TryMove(from, name, to, name + "." + std::to_string(number), bytes, delivered, error);
    if (move != Move::Taken) return done(move);
  }
  done(Move::Failed);
  std::string wanted = JoinedPath(to.Path, name);
  error =
      "no free name for " + wanted + " (" + wanted + ".0 to .999 are taken); the file stays in " + from.Path;
  return false;
}

// Why the open resume directory cannot be trusted; empty when it can.
std::string ResumeDirectoryDistrust(int parent, int resume) {
  struct stat status, parentStatus;
  if (fstat(resume, &status) != 0 || fstat(parent, &parentStatus) != 0) return "cannot be read";
  if (!S_ISDIR(status.st_mode)) return "is not a directory";
  if (status.st_uid != geteuid()) return "belongs to someone else";
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "may be written by others";
  if (status.st_dev != parentStatus.st_dev || MountOf(resume) != MountOf(parent))
    return "lies on another file system than its parent (a mount)";
  std::vector<std::string> names;
  if (!NamesIn(resume, names)) return "cannot be read";
  for (const std::string& name : names) {
    struct stat file;
    if (!StatusAt(resume, name, file)) return "cannot be read";
    if (!S_ISREG(file.st_mode)) return "holds " + name + ", which is not a plain file";
    if (file.st_uid != geteuid()) return "holds " + name + ", which belongs to someone else";
    if (file.st_nlink != 1) return "holds " + name + ", which has other names (links)";
  }
  return "";
}

// Opens the trusted resume directory of receiving's parent; false (with
// notice saying why, when there is one) when there is none to trust.
bool OpenResumeDirectory(ReceivingDirectory& receiving, const std::string& directory, std::string& notice) {
  std::string path = JoinedPath(directory, ResumeDirectoryName);
  int resume = openat(receiving.Parent, ResumeDirectoryName, DirectoryFlags);
  std::string distrust;
  if (resume < 0) {
    if (errno == ENOENT) return false;
    distrust = errno == ELOOP || errno == ENOTDIR ? "is not a directory" : "cannot be read";
  } else {
    distrust = ResumeDirectoryDistrust(receiving.Parent, resume);
  }
  if (distrust.empty()) {
    receiving.Descriptor = resume;
    receiving.Name = ResumeDirectoryName;
    receiving.Path = path;
    return true;
  }
  if (resume >= 0) close(resume);
  notice = path + " " + distrust + ": it is left alone and the download starts afresh";
  return false;
}

// A name ".DSZ-XXXXXX" not yet taken in parent, made there as a private
// directory.
bool MakePrivateDirectory(int parent, std::string& name) {
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
    name = ".DSZ-";
    for (unsigned char byte : random) name += Letters[byte % (sizeof Letters - 1)];
    if (mkdirat(parent, name.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Whether the open directory is the private one DSZ just made in parent:
// a directory of the user's own that no one else may enter, on the
// parent's file system.
bool IsPrivate(int parent, int made) {
  struct stat status, parentStatus;
  return fstat(made, &status) == 0 && fstat(parent, &parentStatus) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == geteuid() && (status.st_mode & 077) == 0 && status.st_dev == parentStatus.st_dev;
}

bool OpenPrivateDirectory(ReceivingDirectory& receiving, const std::string& directory, std::string& error) {
  std::string name;
  if (!MakePrivateDirectory(receiving.Parent, name)) {
    error = Failure("cannot make a receiving directory in", directory);
    return false;
  }
  receiving.Name = name;
  receiving.Path = JoinedPath(directory, name);
  receiving.Descriptor = openat(receiving.Parent, name.c_str(), DirectoryFlags);
  if (receiving.Descriptor >= 0 && IsPrivate(receiving.Parent, receiving.Descriptor)) return true;
  error = "the receiving directory " + receiving.Path + " was replaced before it could be opened";
  return false;
}

// Empty files of a download that broke off hold nothing to resume: lrzsz
// makes a file as its header arrives, before any of its data.
void DropEmptyFiles(int receiving) {
  std::vector<std::string> names;
  if (!NamesIn(receiving, names)) return;
  for (const std::string& name : names) {
    struct stat file;
    if (StatusAt(receiving, name, file) && S_ISREG(file.st_mode) && file.st_size == 0)
      unlinkat(receiving, name.c_str(), 0);
  }
}

}  // namespace

bool OpenReceivingDirectory(const std::string& directory, bool resume, ReceivingDirectory& receiving,
                            std::string& error, std::string& notice) {
  CloseReceivingDirectory(receiving);
  notice.clear();
  receiving.Parent = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (receiving.Parent < 0) {
    error = Failure("cannot make a receiving directory in", directory);
    return false;
  }
  if (resume && OpenResumeDirectory(receiving, directory, notice)) return true;
  if (OpenPrivateDirectory(receiving, directory, error)) return true;
  CloseReceivingDirectory(receiving);
  return false;
}

void CloseReceivingDirectory(ReceivingDirectory& receiving) {
  for (int* fd : {&receiving.Descriptor, &receiving.Parent}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool DeliverAll(const ReceivingDirectory& receiving, const std::string& directory,
                std::vector<Delivery>& delivered, std::string& error) {
  Place from = {receiving.Descriptor, receiving.Path};
  if (!MergeDirectory(from, {receiving.Parent, directory}, delivered, error)) return false;
  if (StillNamed(receiving, receiving.Name)) unlinkat(receiving.Parent, receiving.Name.c_str(), AT_REMOVEDIR);
  return true;
}

std::vector<std::pair<std::string, long long>> FilesIn(const ReceivingDirectory& receiving) {
  std::vector<std::pair<std::string, long long>> files;
  FilesUnder(receiving.Descriptor, "", 0, files);
  return files;
}

std::string KeepPartialFiles(ReceivingDirectory& receiving, const std::string& directory) {
  DropEmptyFiles(receiving.Descriptor);
  std::vector<std::string> names;
  bool named = StillNamed(receiving, receiving.Name);
  if (NamesIn(receiving.Descriptor, names) && names.empty()) {
    if (named) unlinkat(receiving.Parent, receiving.Name.c_str(), AT_REMOVEDIR);
    return "";
  }
  if (receiving.Name == ResumeDirectoryName || !named) return receiving.Path;
  if (!RenameWithoutReplacing(receiving.Parent, receiving.Name, receiving.Parent, ResumeDirectoryName))
    return receiving.Path;
  receiving.Name = ResumeDirectoryName;
  receiving.Path = JoinedPath(directory, ResumeDirectoryName);
  return receiving.Path;
}
