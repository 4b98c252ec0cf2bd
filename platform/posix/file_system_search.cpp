// The directory search: entry by entry (SystemFindFirst and SystemFindNext)
// and the whole-directory search, whose status calls are shared by threads.
#include "platform/posix/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <span>
#include <new>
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
constexpr size_t ThreadedRun = 512;                  // a run this long has its status calls shared
constexpr unsigned MostStatusThreads = 4;
constexpr size_t ShareOfRun = 64;          // entries a thread takes at a time
constexpr size_t HandedOverAtOnce = 1024;  // entries handed to the taker at a time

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
  void AskAll(std::span<PendingEntry> run) {
    if (run.size() < ThreadedRun) {
      for (PendingEntry& entry : run) Ask(entry);
      return;
    }
    StartHelpers();
    {
      std::lock_guard<std::mutex> lock(Guard);
      Run = run;
      Next = 0;
      Working = Helpers.size();
      ++Generation;
    }
    Wake.notify_all();
    TakeShares(run);
    std::unique_lock<std::mutex> lock(Guard);
    Done.wait(lock, [this] { return Working == 0; });
    Run = {};
  }

 private:
  void Ask(PendingEntry& entry) { entry.Listed = StatusOfEntry(Directory, entry.Name, Who, entry.Found); }

  void TakeShares(std::span<PendingEntry> run) {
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
    // Where no thread can be started (a limit on processes, no memory),
    // the searching thread asks alone.
    try {
      Helpers.reserve(threads);
      for (unsigned i = 1; i < threads; ++i) Helpers.emplace_back([this] { Help(); });
    } catch (const std::exception&) {}
  }

  void Help() {
    uint64_t seen = 0;
    for (;;) {
      std::span<PendingEntry> run;
      {
        std::unique_lock<std::mutex> lock(Guard);
        Wake.wait(lock, [&] { return Stopping || Generation != seen; });
        if (Stopping) return;
        seen = Generation;
        run = Run;
      }
      TakeShares(run);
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
  std::span<PendingEntry> Run;
  std::atomic<size_t> Next{0};
  size_t Working = 0;       // helpers still on the run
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
bool HandOver(std::span<PendingEntry> run, std::vector<FoundEntry>& found, const TakeFoundEntries& take) {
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
    // Handed over a slice at a time, so that the taker hears from the
    // search often even where each status call is slow.
    for (size_t first = 0; first < run.size(); first += HandedOverAtOnce) {
      std::span<PendingEntry> slice(run.data() + first, std::min(HandedOverAtOnce, run.size() - first));
      crew.AskAll(slice);
      if (!HandOver(slice, found, take)) return ErrorNone;
    }
  }
}

}  // namespace

uint16_t SystemSearchWholeDirectory(const TakeFoundEntries& take) {
  int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return ErrorCodeOfErrno(errno, true);
  uint16_t code = ErrorOutOfMemory;
  try {
    code = SearchOpenDirectory(directory, take);
  } catch (const std::bad_alloc&) {
    // The search's own buffers: what was handed over stands.
  }
  close(directory);
  return code;
}
