// Measures how fast the picker opens a large directory: for directories of
// 1,000, 10,000, 100,000 and 1,000,000 empty files of each set of names
// (short, long and alike, long UTF-8; see NameOf) (on a tmpfs, /dev/shm
// where it has room; each directory is removed once measured) it starts Porthaul in a pseudo-terminal in the
// directory, opens the Upload menu, and from the Enter on its first protocol times
//   - the first byte on screen: the picker's frame with its "Reading" line,
//   - the full list: the totals on the screen (the list is drawn by then:
//     the screen is shown as a whole when the program waits for a key),
// and reads the program's peak memory (VmHWM) after the listing. Beside it,
// in the same run and the same directory: `ls -l` (its first byte and its
// end, through a pipe, and its peak memory), and nnn when it is installed
// (from its start to its first screen, which shows the whole sorted list,
// and its peak memory). Prints the best time of a few tries of each, and
// Porthaul's full list as a share of nnn's first screen; at a million
// entries also the time from an Esc sent while the count of the reading
// shows to the picker closed.
//
//   picker_listing [--program PATH] [--sizes N,N,...] [--sets short,long,utf8] [--directory PATH]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Wait = 60000;  // ms

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// What one listing took; -1 where not measured.
struct Figures {
  double FirstByteMs = -1;  // to the first byte of the listing on screen
  double FullMs = -1;       // to the whole list
  long PeakKb = -1;         // peak resident memory of the lister
  int Counts = 0;           // different counts seen on the "Reading" line
};

// Keeps the best time of each kind and the largest peak.
void KeepBest(Figures& best, const Figures& next) {
  auto lower = [](double& kept, double value) {
    if (value >= 0 && (kept < 0 || value < kept)) kept = value;
  };
  lower(best.FirstByteMs, next.FirstByteMs);
  lower(best.FullMs, next.FullMs);
  best.PeakKb = std::max(best.PeakKb, next.PeakKb);
  best.Counts = std::max(best.Counts, next.Counts);
}

// Fewer tries for the largest directories, so the whole bench stays short.
int TriesFor(int count) { return count >= 1000000 ? 2 : 3; }

// The names of a set: "short" (12 bytes, never cut), "long" (30 bytes,
// wider than the name column and alike but for a number in the middle) and
// "utf8" (10 to 240 bytes of CJK, Hangul, Cyrillic, Greek, accented Latin
// and emoji, told apart by a number).
enum class NameSet { Short, Long, Utf8 };

const char* NameSetLabel(NameSet set) {
  switch (set) {
    case NameSet::Short: return "short";
    case NameSet::Long: return "long";
    case NameSet::Utf8: return "utf8";
  }
  return "";
}

// Pieces of the UTF-8 names, each a few words of one script.
const char* const Utf8Pieces[] = {
    "日本語の資料", "東京タワー写真",   "중요한 문서",      "회의록 초안",       "Отчёт за март",
    "Документы",    "Ελληνικά κείμενα", "Φωτογραφία",       "résumé café naïve", "Übergrößenträger",
    "😀 party 🎉",    "🚀 launch",         "mixed-ascii-part", "año señor",
};

// The index-th name of a set; names of one set and count differ by index.
std::string NameOf(NameSet set, int index, int count) {
  int width = static_cast<int>(std::to_string(count).size());
  char text[64];
  if (set == NameSet::Short) {
    std::snprintf(text, sizeof text, "f%0*d.dat", width, index);
    return text;
  }
  if (set == NameSet::Long) {
    std::snprintf(text, sizeof text, "photo-album-%07d-edited.jpg", index);
    return text;
  }
  // 10 to 240 bytes: pieces chosen and repeated by the index.
  uint32_t mix = static_cast<uint32_t>(index) * 2654435761u;
  size_t target = 10 + mix % 231;
  std::snprintf(text, sizeof text, "-%0*d", width, index);
  std::string name;
  for (uint32_t piece = mix >> 8; name.size() + std::strlen(text) + 4 < target;
       piece = piece * 1103515245u + 12345u) {
    const char* next = Utf8Pieces[(piece >> 16) % (sizeof Utf8Pieces / sizeof Utf8Pieces[0])];
    if (name.size() + std::strlen(next) + std::strlen(text) + 4 > target && !name.empty()) break;
    name += next;
  }
  return name + text + ".txt";
}

// A directory of count empty files of a set, made in no sorted order
// (empty: on a tmpfs a file with data takes a page of memory). False when
// not all of them could be made.
bool MakeDirectory(const fs::path& directory, int count, NameSet set) {
  std::error_code error;
  fs::create_directories(directory, error);
  for (int i = 0; i < count; ++i) {
    std::string name = NameOf(set, static_cast<int>((i * 7919LL) % count), count);
    int fd = open((directory / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "picker_listing: cannot make %s: %s\n", (directory / name).c_str(),
                   std::strerror(errno));
      return false;
    }
    close(fd);
  }
  return true;
}

// The base for the directories: a tmpfs where there is one with room for
// the largest directory's entries.
fs::path DefaultBase(int largest) {
  std::string name = "ph-listing-" + std::to_string(std::random_device{}());
  struct statvfs shared {};
  if (access("/dev/shm", W_OK) == 0 && statvfs("/dev/shm", &shared) == 0 &&
      shared.f_favail > static_cast<fsfilcnt_t>(largest) + 1000)
    return fs::path("/dev/shm") / name;
  return fs::temp_directory_path() / name;
}

// A process's peak resident memory in kB, -1 when unreadable.
long PeakMemoryKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// One opening of the picker; FullMs -1 on failure.
Figures TimePickerOpening(const std::string& program, const fs::path& directory, int count) {
  Figures figures;
  SessionOptions options;
  options.Program = program;
  options.Arguments = {"U"};  // the Upload menu, its first protocol highlighted
  options.WorkingDirectory = directory.string();
  SessionHandle session = StartSession(options);
  if (!WaitForText(*session, "Zmodem", 10000)) {
    std::fprintf(stderr, "picker_listing: no Upload menu:\n%s\n", ScreenText(*session).c_str());
    return figures;
  }
  WaitForQuiet(*session, 300, Wait);
  std::string totals = std::to_string(count) + " file(s)";
  Clock::time_point start = Clock::now();
  SendKey(*session, TerminalKey::Enter);
  bool full = false;
  std::string lastCount;
  WaitUntil(
      *session,
      [&] {
        std::string screen = ScreenText(*session);
        size_t reading = screen.find("Reading... ");
        if (reading != std::string::npos && screen.compare(reading, 30, lastCount) != 0) {
          lastCount = screen.substr(reading, 30);
          if (lastCount.size() > 11 && lastCount[11] >= '0' && lastCount[11] <= '9') ++figures.Counts;
        }
        if (figures.FirstByteMs < 0 &&
            (screen.find("Reading") != std::string::npos || screen.find(totals) != std::string::npos))
          figures.FirstByteMs = Milliseconds(Clock::now() - start);
        full = screen.find(totals) != std::string::npos;
        return full;
      },
      Wait);
  if (!full) {
    std::fprintf(stderr, "picker_listing: no \"%s\":\n%s\n", totals.c_str(), ScreenText(*session).c_str());
    return figures;
  }
  figures.FullMs = Milliseconds(Clock::now() - start);
  figures.PeakKb = PeakMemoryKb(ProgramProcessId(*session));
  SendKey(*session, TerminalKey::Escape);
  WaitForTextGone(*session, totals, Wait);
  SendKey(*session, TerminalKey::Escape);  // the Upload menu closes
  WaitForQuiet(*session, 200, 5000);
  SendBytes(*session, "q");
  WaitForExit(*session, 5000);  // else ended with the session
  return figures;
}

// From Esc, sent while the count of a reading shows, to the picker closed
// (no "Reading" on the screen); -1 when not measured.
double TimeEscDuringReading(const std::string& program, const fs::path& directory) {
  SessionOptions options;
  options.Program = program;
  options.Arguments = {"U"};
  options.WorkingDirectory = directory.string();
  SessionHandle session = StartSession(options);
  if (!WaitForText(*session, "Zmodem", 10000)) return -1;
  WaitForQuiet(*session, 300, Wait);
  SendKey(*session, TerminalKey::Enter);
  bool counting = WaitUntil(
      *session,
      [&] {
        std::string screen = ScreenText(*session);
        size_t at = screen.find("Reading... ");
        return at != std::string::npos && at + 11 < screen.size() && screen[at + 11] >= '1' &&
               screen[at + 11] <= '9';
      },
      Wait);
  if (!counting) return -1;
  Clock::time_point start = Clock::now();
  SendKey(*session, TerminalKey::Escape);
  if (!WaitForTextGone(*session, "Reading", Wait)) return -1;
  double ms = Milliseconds(Clock::now() - start);
  SendKey(*session, TerminalKey::Escape);
  WaitForQuiet(*session, 200, 5000);
  SendBytes(*session, "q");
  WaitForExit(*session, 5000);
  return ms;
}

// `ls -l` in the directory, its output read through a pipe.
Figures TimeLsListing(const fs::path& directory) {
  Figures figures;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return figures;
  Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (chdir(directory.c_str()) != 0) _exit(127);
    execlp("ls", "ls", "-l", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeEnds[1]);
  char buffer[65536];
  for (;;) {
    ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    if (figures.FirstByteMs < 0) figures.FirstByteMs = Milliseconds(Clock::now() - start);
  }
  close(pipeEnds[0]);
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || status != 0) return {};
  figures.FullMs = Milliseconds(Clock::now() - start);
  figures.PeakKb = usage.ru_maxrss;
  return figures;
}

// nnn's program file, or "" when it is not installed.
std::string NnnProgram() {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path == nullptr ? "/usr/bin:/bin" : path);
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    std::string candidate = (directory.empty() ? "." : directory) + "/nnn";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// nnn from its start to its first screen: the status line names the
// highlighted entry's place among all of them ("1/1000000").
Figures TimeNnnListing(const std::string& nnn, const fs::path& directory, const fs::path& configHome,
                       int count) {
  Figures figures;
  SessionOptions options;
  options.Program = nnn;
  options.Arguments = {directory.string()};  // it starts in $PWD otherwise
  options.WorkingDirectory = directory.string();
  options.Environment["XDG_CONFIG_HOME"] = configHome.string();
  options.Environment["NNN_OPTS"] = std::nullopt;
  Clock::time_point start = Clock::now();
  SessionHandle session = StartSession(options);
  std::string place = "1/" + std::to_string(count);
  if (!WaitForText(*session, place, Wait)) {
    std::fprintf(stderr, "picker_listing: nnn showed no \"%s\":\n%s\n", place.c_str(),
                 ScreenText(*session).c_str());
    return figures;
  }
  figures.FullMs = Milliseconds(Clock::now() - start);
  figures.FirstByteMs = figures.FullMs;
  figures.PeakKb = PeakMemoryKb(ProgramProcessId(*session));
  SendBytes(*session, "q");
  if (!WaitForExit(*session, 5000).Ended) SendSignal(*session, SIGKILL);
  return figures;
}

void PrintFigures(int count, NameSet set, const char* lister, const Figures& figures) {
  std::printf("%9d  %-6s %-9s %12.1f %12.1f %12ld", count, NameSetLabel(set), lister, figures.FirstByteMs,
              figures.FullMs, figures.PeakKb);
  if (figures.Counts > 0) std::printf("   the count shown %d times while reading", figures.Counts);
  std::printf("\n");
}

std::vector<NameSet> SetsOf(const std::string& text) {
  std::vector<NameSet> sets;
  for (NameSet set : {NameSet::Short, NameSet::Long, NameSet::Utf8})
    if (("," + text + ",").find("," + std::string(NameSetLabel(set)) + ",") != std::string::npos)
      sets.push_back(set);
  return sets;
}

std::vector<int> SizesOf(const std::string& text) {
  std::vector<int> sizes;
  std::stringstream words(text);
  std::string word;
  while (std::getline(words, word, ',')) sizes.push_back(std::atoi(word.c_str()));
  return sizes;
}

}  // namespace

int main(int count, char** words) {
  std::string program;
  std::vector<int> sizes = {1000, 10000, 100000, 1000000};
  std::vector<NameSet> sets = {NameSet::Short, NameSet::Long, NameSet::Utf8};
  fs::path base;
  for (int i = 1; i + 1 < count; i += 2) {
    std::string word = words[i];
    if (word == "--program") program = fs::absolute(words[i + 1]).string();
    else if (word == "--sizes") sizes = SizesOf(words[i + 1]);
    else if (word == "--directory") base = words[i + 1];
    else if (word == "--sets") sets = SetsOf(words[i + 1]);
  }
  bool own = base.empty();
  if (own) base = DefaultBase(sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end()));
  std::string nnn = NnnProgram();
  fs::create_directories(base / "nnn-config");
  std::printf(
      "picker listing on %s (best of a few tries; ms from the Enter on Upload for Porthaul,\n"
      "from the start for ls -l and nnn; nnn's first screen is its whole list)%s\n",
      base.parent_path().c_str(), nnn.empty() ? "; nnn is not installed" : "");
  std::printf("%9s  %-6s %-9s %12s %12s %12s\n", "entries", "names", "lister", "first byte", "full list",
              "peak kB");
  int status = 0;
  for (size_t run = 0; run < sizes.size() * sets.size(); ++run) {
    int size = sizes[run / sets.size()];
    NameSet set = sets[run % sets.size()];
    fs::path directory = base / ("files-" + std::to_string(size));
    if (!MakeDirectory(directory, size, set)) {
      std::printf("%9d  not measured: the directory could not be made in %s\n", size, base.c_str());
      std::error_code ignored;
      fs::remove_all(directory, ignored);
      continue;
    }
    Figures porthaul, ls, other;
    for (int attempt = 0; attempt < TriesFor(size); ++attempt) {
      Figures opening = TimePickerOpening(program, directory, size);
      if (opening.FullMs < 0) {
        std::fprintf(stderr, "picker_listing: the picker did not show %d entries\n", size);
        status = 1;
        break;
      }
      KeepBest(porthaul, opening);

      KeepBest(ls, TimeLsListing(directory));

      if (!nnn.empty()) KeepBest(other, TimeNnnListing(nnn, directory, base / "nnn-config", size));
    }
    PrintFigures(size, set, "porthaul", porthaul);
    if (size >= 1000000) {
      double best = -1;
      for (int attempt = 0; attempt < 3; ++attempt) {
        double ms = TimeEscDuringReading(program, directory);
        if (ms >= 0 && (best < 0 || ms < best)) best = ms;
      }
      std::printf("%9s  %-6s Esc while the count shows: the picker closed in %.1f ms (best of 3)\n", "",
                  NameSetLabel(set), best);
    }
    PrintFigures(size, set, "ls -l", ls);
    if (!nnn.empty()) {
      PrintFigures(size, set, "nnn", other);
      if (other.FullMs > 0 && porthaul.FullMs > 0)
        std::printf("%9s  %-6s porthaul's full list is %.2f of nnn's first screen\n", "", NameSetLabel(set),
                    porthaul.FullMs / other.FullMs);
    }
    std::fflush(stdout);
    std::error_code ignored;
    fs::remove_all(directory, ignored);  // the memory of a tmpfs back at once
  }
  if (own) {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  return status;
}
