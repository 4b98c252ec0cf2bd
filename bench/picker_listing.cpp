// Measures how fast the picker opens a large directory: for directories of
// 350, 10,000 and 100,000 files it starts Porthaul in a pseudo-terminal in
// the directory, opens the Upload menu, and times from the Enter on its
// first protocol to the totals of the listing on the screen (the list is
// drawn by then: the screen is shown as a whole when the program waits for
// the next key). Beside it, in the same run, the time of `ls -l > /dev/null`
// in the same directory. Prints the best of three of each, and the peak
// memory (VmHWM) of the program after the largest listing.
//
//   picker_listing [--program PATH] [--sizes N,N,...] [--directory PATH]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

constexpr int Tries = 3;
constexpr int Wait = 15000;  // ms

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// A directory of count small files named in no sorted order.
fs::path MakeDirectory(const fs::path& base, int count) {
  fs::path directory = base / ("files-" + std::to_string(count));
  fs::create_directories(directory);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file-%06d.dat", static_cast<int>((i * 7919LL) % count));
    std::ofstream(directory / name) << i;
  }
  return directory;
}

// The Porthaul process's peak resident memory in kB, -1 when unreadable.
long PeakMemoryKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// One opening of the picker; the time in ms, or -1 on failure. peakKb gets
// the program's peak memory afterwards.
double TimePickerOpening(const std::string& program, const fs::path& directory, int count, long& peakKb) {
  SessionOptions options;
  options.Program = program;
  options.Arguments = {"U"};  // the Upload menu, its first protocol highlighted
  options.WorkingDirectory = directory.string();
  SessionHandle session = StartSession(options);
  if (!WaitForText(*session, "Zmodem", 10000)) {
    std::fprintf(stderr, "picker_listing: no Upload menu:\n%s\n", ScreenText(*session).c_str());
    return -1;
  }
  WaitForQuiet(*session, 300, Wait);
  std::string totals = std::to_string(count) + " file(s)";
  Clock::time_point start = Clock::now();
  SendKey(*session, TerminalKey::Enter);
  if (!WaitForText(*session, totals, Wait)) {
    std::fprintf(stderr, "picker_listing: no \"%s\":\n%s\n", totals.c_str(), ScreenText(*session).c_str());
    return -1;
  }
  double elapsed = Milliseconds(Clock::now() - start);
  peakKb = PeakMemoryKb(ProgramProcessId(*session));
  SendKey(*session, TerminalKey::Escape);
  WaitForTextGone(*session, totals, Wait);
  SendKey(*session, TerminalKey::Escape);
  SendBytes(*session, "Q");
  WaitForExit(*session, Wait);
  return elapsed;
}

double TimeListing(const fs::path& directory) {
  std::string command = "cd '" + directory.string() + "' && ls -l > /dev/null";
  Clock::time_point start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return Milliseconds(Clock::now() - start);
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
  std::vector<int> sizes = {350, 10000, 100000};
  fs::path base;
  for (int i = 1; i + 1 < count; i += 2) {
    std::string word = words[i];
    if (word == "--program") program = fs::absolute(words[i + 1]).string();
    else if (word == "--sizes") sizes = SizesOf(words[i + 1]);
    else if (word == "--directory") base = words[i + 1];
  }
  bool own = base.empty();
  if (own) base = fs::temp_directory_path() / ("ph-listing-" + std::to_string(std::random_device{}()));
  int status = 0;
  for (int size : sizes) {
    fs::path directory = MakeDirectory(base, size);
    double best = -1, bestLs = -1;
    long peakKb = -1;
    for (int attempt = 0; attempt < Tries; ++attempt) {
      long peak = -1;
      double opening = TimePickerOpening(program, directory, size, peak);
      double listing = TimeListing(directory);
      if (opening < 0) {
        std::fprintf(stderr, "picker_listing: the picker did not show %d entries\n", size);
        status = 1;
        break;
      }
      if (best < 0 || opening < best) best = opening;
      if (bestLs < 0 || (listing >= 0 && listing < bestLs)) bestLs = listing;
      peakKb = std::max(peakKb, peak);
    }
    if (best >= 0) {
      std::printf("picker listing of %6d entries: %8.1f ms from Enter on Upload to the list on screen; "
                  "ls -l > /dev/null %8.1f ms; peak memory %ld kB\n",
                  size, best, bestLs, peakKb);
      std::fflush(stdout);
    }
  }
  if (own) {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  return status;
}
