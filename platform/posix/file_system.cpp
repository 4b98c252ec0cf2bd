#include "platform/posix/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

// Who asks, as access() would judge a write: the real user and groups, and
// whether the directory's file system is mounted read-only. Taken once per
// search, so that judging a file needs no call of its own.
struct Asker {
  uid_t User = 0;
  gid_t Group = 0;
  std::vector<gid_t> Groups;
  bool ReadOnlyFileSystem = false;
};

struct DirectoryHandle {
  DIR* Directory = nullptr;
  bool AtRoot = false;  // "/" has no parent: its ".." is not listed
  Asker Who;
  ~DirectoryHandle() {
    if (Directory != nullptr) closedir(Directory);
  }
};

bool IsLeftOutFileSystem(const std::string& type) {
  static const char* const kinds[] = {"proc", "sysfs", "cgroup", "cgroup2", "devpts", "devtmpfs",
                                      "tmpfs", "squashfs", "mqueue", "debugfs", "tracefs",
                                      "securityfs", "pstore", "bpf", "configfs", "fusectl",
                                      "hugetlbfs", "autofs", "binfmt_misc", "efivarfs", "overlay",
                                      "ramfs", "rpc_pipefs", "nsfs", "selinuxfs"};
  for (const char* kind : kinds)
    if (type == kind) return true;
  return false;
}

bool IsNetworkFileSystem(const std::string& type) {
  return type.rfind("nfs", 0) == 0 || type == "cifs" || type == "smb3" || type == "fuse.sshfs";
}

// Mount points in mountinfo escape blanks and the like as \ooo.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (int k = 1; k <= 3; ++k) {
        char c = field[i + k];
        if (c < '0' || c > '7') octal = false;
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Asker AskerFor(int directory) {
  Asker who;
  who.User = getuid();
  who.Group = getgid();
  int count = getgroups(0, nullptr);
  if (count > 0) {
    who.Groups.resize(static_cast<size_t>(count));
    count = getgroups(count, who.Groups.data());
    who.Groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
  }
  struct statvfs volume;
  who.ReadOnlyFileSystem = fstatvfs(directory, &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
  return who;
}

// The permission bits alone (access control lists are not consulted).
bool MayWrite(const Asker& who, const struct stat& info) {
  if (who.ReadOnlyFileSystem) return false;
  if (who.User == 0) return true;
  if (info.st_uid == who.User) return (info.st_mode & S_IWUSR) != 0;
  bool member = info.st_gid == who.Group ||
                std::find(who.Groups.begin(), who.Groups.end(), info.st_gid) != who.Groups.end();
  return (info.st_mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

// Hidden entries and "." are left out; ".." is listed except at "/".
bool IsListedName(const char* name, bool atRoot) {
  if (name[0] != '.') return true;
  return name[1] == '.' && name[2] == '\0' && !atRoot;
}

// The status of a listed name: false for a dangling link, a system entry
// (neither a directory nor a regular file) or a failed status call.
bool StatusOfEntry(int directory, const char* name, const Asker& who, FoundEntry& found) {
  struct stat info;
  if (fstatat(directory, name, &info, 0) != 0) return false;
  if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) return false;
  found.Attributes = S_ISDIR(info.st_mode) ? AttributeDirectory : AttributeArchive;
  if (!S_ISDIR(info.st_mode) && !MayWrite(who, info)) found.Attributes |= AttributeReadOnly;
  found.Stamp = PackedStampOf(info.st_mtime);
  found.Size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  return true;
}

bool FillRecord(DIR* directory, bool atRoot, const Asker& who, SearchRecord& record) {
  while (dirent* entry = readdir(directory)) {
    if (!IsListedName(entry->d_name, atRoot)) continue;
    FoundEntry found{};
    if (!StatusOfEntry(dirfd(directory), entry->d_name, who, found)) continue;
    record.Name = entry->d_name;
    record.Attributes = found.Attributes;
    record.Stamp = found.Stamp;
    record.Size = found.Size;
    return true;
  }
  return false;
}

}  // namespace

std::vector<DriveMount> DriveTableFromMountInfo(const std::string& mountInfo) {
  std::vector<DriveMount> table = {{'C', "/"}};
  std::istringstream lines(mountInfo);
  std::string line;
  while (std::getline(lines, line) && table.size() < 24) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    size_t dash = 0;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (fields.size() < 5 || dash + 2 >= fields.size()) continue;
    std::string mountPoint = UnescapeMountField(fields[4]);
    const std::string& type = fields[dash + 1];
    const std::string& source = fields[dash + 2];
    if (mountPoint == "/" || IsLeftOutFileSystem(type)) continue;
    if (source.rfind("/dev/", 0) != 0 && !IsNetworkFileSystem(type)) continue;
    if (!IsDirectory(mountPoint)) continue;
    bool known = false;
    for (const DriveMount& drive : table) known = known || drive.Root == mountPoint;
    if (!known) table.push_back({static_cast<char>('C' + table.size()), mountPoint});
  }
  return table;
}

std::vector<DriveMount> ReadSystemDriveTable() {
  std::string text;
  if (SystemReadWholeFile("/proc/self/mountinfo", text) != ErrorNone) return {{'C', "/"}};
  return DriveTableFromMountInfo(text);
}

int DriveNumberOfPath(const std::vector<DriveMount>& table, const std::string& path) {
  int best = 3;
  size_t bestLength = 0;
  for (const DriveMount& drive : table) {
    const std::string& root = drive.Root;
    bool prefix = root == "/" ? true
                              : path.compare(0, root.size(), root) == 0 &&
                                    (path.size() == root.size() || path[root.size()] == '/');
    if (prefix && root.size() >= bestLength) {
      best = drive.Letter - 'A' + 1;
      bestLength = root.size();
    }
  }
  return best;
}

bool RootOfDrive(const std::vector<DriveMount>& table, int driveNumber, std::string& root) {
  for (const DriveMount& drive : table) {
    if (drive.Letter - 'A' + 1 == driveNumber) {
      root = drive.Root;
      return true;
    }
  }
  return false;
}

uint16_t ErrorCodeOfErrno(int error, bool forPath) {
  switch (error) {
    case 0: return ErrorNone;
    case ENOENT: return forPath ? ErrorPathNotFound : ErrorFileNotFound;
    case ENOTDIR: return ErrorPathNotFound;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return ErrorAccessDenied;
    case ENOSPC: case EDQUOT: case EFBIG: return ErrorDiskWrite;
    case ENOMEM: return ErrorOutOfMemory;
    case EIO: return ErrorDiskRead;
    default: return forPath ? ErrorPathNotFound : ErrorAccessDenied;
  }
}

uint16_t SystemFindFirst(SearchRecord& record) {
  auto handle = std::make_shared<DirectoryHandle>();
  handle->Directory = opendir(".");
  if (handle->Directory == nullptr) return ErrorCodeOfErrno(errno, true);
  std::string current;
  handle->AtRoot = SystemGetCurrentDirectory(current) == ErrorNone && current == "/";
  handle->Who = AskerFor(dirfd(handle->Directory));
  record.Handle = handle;
  return SystemFindNext(record);
}

uint16_t SystemFindNext(SearchRecord& record) {
  auto* handle = static_cast<DirectoryHandle*>(record.Handle.get());
  if (handle == nullptr || handle->Directory == nullptr) return ErrorNoMoreFiles;
  if (FillRecord(handle->Directory, handle->AtRoot, handle->Who, record)) return ErrorNone;
  record.Handle.reset();
  return ErrorNoMoreFiles;
}

namespace {

constexpr size_t DirectoryBufferBytes = 128 * 1024;  // names fetched per getdents call
constexpr size_t ThreadedRun = 512;     // a run this long has its status calls shared
constexpr unsigned MostStatusThreads = 4;
constexpr size_t ShareOfRun = 64;       // entries a thread takes at a time

// One name of a run as getdents gave it, and its status once asked.
struct PendingEntry {
  const char* Name;  // in the getdents buffer, NUL-terminated
  bool Listed;       // a directory or a regular file whose status was read
  FoundEntry Found;
};

// Helper threads that ask for the status of a run's entries together with
// the searching thread. Started with the first long run; stopped and joined
// when the search ends, whichever way it ends.
class StatusCrew {
 public:
  StatusCrew(int directory, const Asker& who) : Directory(directory), Who(who) {}
  StatusCrew(const StatusCrew&) = delete;
  StatusCrew& operator=(const StatusCrew&) = delete;
  ~StatusCrew() {
    {
      std::lock_guard<std::mutex> lock(Guard);
      Stopping = true;
    }
    Wake.notify_all();
    for (std::thread& helper : Helpers) helper.join();
  }

  // Fills Listed and Found of every entry of run; returns when all are done.
  void AskAll(std::vector<PendingEntry>& run) {
    if (run.size() < ThreadedRun) {
      for (PendingEntry& entry : run) Ask(entry);
      return;
    }
    StartHelpers();
    {
      std::lock_guard<std::mutex> lock(Guard);
      Run = &run;
      Next = 0;
      Working = Helpers.size();
      ++Generation;
    }
    Wake.notify_all();
    TakeShares(run);
    std::unique_lock<std::mutex> lock(Guard);
    Done.wait(lock, [this] { return Working == 0; });
    Run = nullptr;
  }

 private:
  void Ask(PendingEntry& entry) { entry.Listed = StatusOfEntry(Directory, entry.Name, Who, entry.Found); }

  void TakeShares(std::vector<PendingEntry>& run) {
    for (;;) {
      size_t first = Next.fetch_add(ShareOfRun);
      if (first >= run.size()) return;
      size_t last = std::min(run.size(), first + ShareOfRun);
      for (size_t i = first; i < last; ++i) Ask(run[i]);
    }
  }

  void StartHelpers() {
    if (Started) return;
    Started = true;
    unsigned threads = std::min(MostStatusThreads, std::max(1u, std::thread::hardware_concurrency()));
    for (unsigned i = 1; i < threads; ++i) Helpers.emplace_back([this] { Help(); });
  }

  void Help() {
    uint64_t seen = 0;
    for (;;) {
      std::vector<PendingEntry>* run;
      {
        std::unique_lock<std::mutex> lock(Guard);
        Wake.wait(lock, [&] { return Stopping || Generation != seen; });
        if (Stopping) return;
        seen = Generation;
        run = Run;
      }
      TakeShares(*run);
      std::lock_guard<std::mutex> lock(Guard);
      if (--Working == 0) Done.notify_one();
    }
  }

  const int Directory;
  const Asker& Who;
  std::vector<std::thread> Helpers;
  bool Started = false;
  std::mutex Guard;
  std::condition_variable Wake;  // a new run, or the end
  std::condition_variable Done;  // every helper finished the run
  std::vector<PendingEntry>* Run = nullptr;
  std::atomic<size_t> Next{0};
  size_t Working = 0;     // helpers still on the run
  uint64_t Generation = 0;  // runs handed out so far
  bool Stopping = false;
};

// The listed names of one getdents buffer of got bytes.
void CollectNames(char* buffer, long got, bool atRoot, std::vector<PendingEntry>& run) {
  run.clear();
  for (long at = 0; at < got;) {
    auto* entry = reinterpret_cast<dirent64*>(buffer + at);
    at += entry->d_reclen;
    if (IsListedName(entry->d_name, atRoot)) run.push_back({entry->d_name, false, {}});
  }
}

// Hands the listed entries of run over; false when take ends the search.
bool HandOver(std::vector<PendingEntry>& run, std::vector<FoundEntry>& found, const TakeFoundEntries& take) {
  found.clear();
  for (PendingEntry& entry : run) {
    if (!entry.Listed) continue;
    entry.Found.Name = entry.Name;
    found.push_back(entry.Found);
  }
  return found.empty() || take(std::span<const FoundEntry>(found));
}

// The search of an open directory, which stays open until it returns.
uint16_t SearchOpenDirectory(int directory, const TakeFoundEntries& take) {
  std::string current;
  bool atRoot = SystemGetCurrentDirectory(current) == ErrorNone && current == "/";
  Asker who = AskerFor(directory);
  StatusCrew crew(directory, who);
  std::unique_ptr<char[]> buffer(new char[DirectoryBufferBytes]);
  std::vector<PendingEntry> run;
  std::vector<FoundEntry> found;
  for (;;) {
    long got = getdents64(directory, buffer.get(), DirectoryBufferBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ErrorCodeOfErrno(errno, true);
    if (got == 0) return ErrorNone;
    CollectNames(buffer.get(), got, atRoot, run);
    crew.AskAll(run);
    if (!HandOver(run, found, take)) return ErrorNone;
  }
}

}  // namespace

uint16_t SystemSearchWholeDirectory(const TakeFoundEntries& take) {
  int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return ErrorCodeOfErrno(errno, true);
  uint16_t code = SearchOpenDirectory(directory, take);
  close(directory);
  return code;
}

uint16_t SystemGetCurrentDirectory(std::string& path) {
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      path.clear();
      return ErrorCodeOfErrno(errno, true);
    }
    buffer.resize(buffer.size() * 2);
  }
  path = buffer.c_str();
  return ErrorNone;
}

uint16_t SystemChangeDirectory(const std::string& path) {
  if (path.empty()) return ErrorNone;
  if (chdir(path.c_str()) != 0) return ErrorCodeOfErrno(errno, true);
  // A directory that can be entered but not read counts as a failed change.
  DIR* directory = opendir(".");
  if (directory == nullptr) return ErrorAccessDenied;
  closedir(directory);
  return ErrorNone;
}

std::string NormalisePath(const std::string& absolutePath) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream words(absolutePath);
  while (std::getline(words, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string SystemExpandName(const std::string& name) {
  if (!name.empty() && name[0] == '/') return NormalisePath(name);
  std::string current;
  SystemGetCurrentDirectory(current);
  return NormalisePath(current + "/" + name);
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
    if (put < 0) return errno == ENOSPC || errno == EIO ? uint16_t{ErrorDiskWrite} : ErrorCodeOfErrno(errno, false);
    done += static_cast<size_t>(put);
  }
  return ErrorNone;
}

}  // namespace

uint16_t SystemWriteFileAtomically(const std::string& path, const std::string& contents,
                                   FileIdentity* written) {
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (directory.empty()) directory = "/";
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
  if (result == ErrorNone && keepMode &&
      (existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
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
  path = pattern;  // the name of the last try is of no use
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
  int64_t Start = 1;  // seconds of its first second; 1 (never a minute's start here): none yet
  int64_t Length = 0; // seconds the minute is known to last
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
