// The files: reading, writing, removing, private directories, disk space
// and stamps.
#include "platform/posix/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

uint16_t ErrorCodeOfErrno(int error, bool forPath) {
  switch (error) {
    case 0: return ErrorNone;
    case ENOENT: return forPath ? ErrorPathNotFound : ErrorFileNotFound;
    case ENOTDIR: return ErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ErrorAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorDiskWrite;
    case ENOMEM: return ErrorOutOfMemory;
    case EIO: return ErrorDiskRead;
    default: return forPath ? ErrorPathNotFound : ErrorAccessDenied;
  }
}

uint16_t SystemDeleteFile(const std::string& name) {
  if (unlink(name.c_str()) == 0) return ErrorNone;
  return ErrorCodeOfErrno(errno, false);
}

int64_t SystemDiskFree(const std::string& root) {
  struct statvfs info;
  if (statvfs(root.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

int64_t SystemDiskSize(const std::string& root) {
  struct statvfs info;
  if (statvfs(root.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.f_blocks) * static_cast<int64_t>(info.f_frsize);
}

FileIdentity SystemIdentityOfFile(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return {false, 0, 0};
  return {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

uint16_t SystemReadWholeFile(const std::string& path, std::string& contents) {
  contents.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrorCodeOfErrno(errno, false);
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return ErrorDiskRead;
    }
    if (got == 0) break;
    contents.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return ErrorNone;
}

namespace {

// Writes all of contents to fd; a full disk is a disk write error.
uint16_t WriteAll(int fd, const std::string& contents) {
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t put = write(fd, contents.data() + done, contents.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0)
      return errno == ENOSPC || errno == EIO ? uint16_t{ErrorDiskWrite} : ErrorCodeOfErrno(errno, false);
    done += static_cast<size_t>(put);
  }
  return ErrorNone;
}

}  // namespace

uint16_t SystemWriteFileAtomically(const std::string& path, const std::string& contents,
                                   FileIdentity* written) {
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (directory.empty()) directory.push_back('/');
  mode_t mode = 0666;
  struct stat existing;
  bool keepMode = stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  if (keepMode) mode = existing.st_mode & 07777;
  std::string temporary = directory + (directory.back() == '/' ? "" : "/") + ".porthaul-XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);  // created exclusively
  if (fd < 0) return ErrorCodeOfErrno(errno, true);
  uint16_t result = WriteAll(fd, contents);
  // The file keeps its owner and group (a save by root must not hand the
  // program to root); ownership first, since a change of owner clears the
  // set-user-ID bits that the mode then puts back. Without the right to
  // give the file away, the new copy is the writer's own.
  if (result == ErrorNone && keepMode && (existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
      fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM)
    result = ErrorCodeOfErrno(errno, false);
  if (result == ErrorNone) {
    if (keepMode) {
      if (fchmod(fd, mode) != 0) result = ErrorCodeOfErrno(errno, false);
    } else {
      mode_t mask = umask(0);
      umask(mask);
      if (fchmod(fd, 0666 & ~mask) != 0) result = ErrorCodeOfErrno(errno, false);
    }
  }
  if (result == ErrorNone && fsync(fd) != 0) result = ErrorDiskWrite;
  struct stat info;
  if (result == ErrorNone && fstat(fd, &info) != 0) result = ErrorDiskWrite;
  if (close(fd) != 0 && result == ErrorNone) result = ErrorDiskWrite;
  if (result == ErrorNone && rename(temporary.c_str(), path.c_str()) != 0)
    result = ErrorCodeOfErrno(errno, false);
  if (result != ErrorNone) {
    unlink(temporary.c_str());
    return result;
  }
  if (written != nullptr)
    *written = {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return ErrorNone;
}

uint16_t SystemCreateNewFile(const std::string& path, const std::string& contents, FileIdentity* written) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? uint16_t{ErrorAccessDenied} : ErrorCodeOfErrno(errno, true);
  uint16_t result = WriteAll(fd, contents);
  struct stat info;
  if (result == ErrorNone && fstat(fd, &info) != 0) result = ErrorDiskWrite;
  if (close(fd) != 0 && result == ErrorNone) result = ErrorDiskWrite;
  if (result != ErrorNone) {
    unlink(path.c_str());
    return result;
  }
  if (written != nullptr)
    *written = {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return ErrorNone;
}

std::string PrivateDirectoryPattern(const std::string& base) {
  return base + (!base.empty() && base.back() == '/' ? "" : "/") + "porthaul-XXXXXX";
}

uint16_t SystemMakePrivateDirectory(const std::string& base, std::string& path) {
  std::string pattern = PrivateDirectoryPattern(base);
  path = pattern;
  if (mkdtemp(path.data()) != nullptr) return ErrorNone;  // made with mode 0700
  int error = errno;
  path = base;  // the name of the last try is of no use: the directory that refused it is
  return ErrorCodeOfErrno(error, true);
}

uint16_t SystemRemoveDirectory(const std::string& path) {
  return rmdir(path.c_str()) == 0 ? uint16_t{ErrorNone} : ErrorCodeOfErrno(errno, true);
}

namespace {

// A group of its owner's alone: the owner's primary group, with no other
// members named (the private group of each user that umask 002 systems
// give, where every directory is group-writable).
bool OwnersOwnGroup(const struct stat& info) {
  const passwd* owner = getpwuid(info.st_uid);
  if (owner == nullptr || owner->pw_gid != info.st_gid) return false;
  const group* members = getgrgid(info.st_gid);
  if (members == nullptr) return false;
  for (char** name = members->gr_mem; *name != nullptr; ++name)
    if (std::strcmp(*name, owner->pw_name) != 0) return false;
  return true;
}

// The packed stamp of the local minute last converted, and its first
// second: the files of a directory are often written within the same
// minute, and the conversion to local time takes a lock shared by every
// thread.
struct MinuteStamp {
  int64_t Start = 1;    // seconds of its first second; 1 (never a minute's start here): none yet
  int64_t Length = 0;   // seconds the minute is known to last
  uint32_t Packed = 0;  // its stamp with the seconds field 0
};

}  // namespace

bool SystemOthersMayReplaceFilesIn(const std::string& directory) {
  struct stat info;
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return true;
  if (info.st_uid != geteuid() && info.st_uid != 0) return true;  // its owner may
  if ((info.st_mode & S_ISVTX) != 0) return false;                // only owners remove or rename
  return (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && !OwnersOwnGroup(info));
}

uint32_t PackedStampOf(int64_t seconds) {
  thread_local MinuteStamp last;
  if (seconds >= last.Start && seconds < last.Start + last.Length)
    return last.Packed | static_cast<uint32_t>((seconds - last.Start) / 2);
  time_t when = static_cast<time_t>(seconds);
  struct tm local;
  if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) return (1u << 5 | 1u) << 16;
  int year = local.tm_year - 80;
  if (year > 127) year = 127;
  uint32_t date = static_cast<uint32_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  uint32_t time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5);
  // The rest of this minute shows the same date, hour and minute.
  last = {seconds - local.tm_sec, local.tm_sec < 60 ? 60 : 0, date << 16 | time};
  return date << 16 | time | static_cast<uint32_t>(local.tm_sec / 2);
}
