// The time of a Zmodem upload from DSZ to a real rz reading the user's
// terminal, once with DSZ on that terminal and once inside tmux, whose
// client runs on it (the upload goes out through tmux's passthrough), for
// two sets of files: three files (a megabyte of random bytes, a file of
// every byte value, a text) and ten megabytes of random bytes. Prints for
// each the median of a few runs of each way and their ratio, twice: the
// transfer (from the terminal's output the far end starts, after the
// announcement, to rz's end) and the whole of DSZ (from its start to its
// end, with tmux's options set and put back); and, inside tmux, rz's
// "Bad CRC" lines and the bytes tmux discarded for its client.
//
//   upload_through_tmux --dsz PATH [--runs N]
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
#include "tests/support/command_output.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;
constexpr int TransferWait = 300000;

std::string RandomBytes(unsigned seed, size_t count) {
  std::mt19937 bytes(seed);
  std::string random;
  random.reserve(count);
  for (size_t i = 0; i < count; ++i) random += static_cast<char>(bytes() & 0xFF);
  return random;
}

struct FileSet {
  std::string Label;
  std::vector<std::string> Names;
};

struct Tree {
  fs::path Root, Home, Far;
  Tree() {
    Root = fs::canonical(fs::temp_directory_path()) /
           ("ph-bench-tmux-" + std::to_string(std::random_device{}()));
    Home = Root / "home";
    Far = Root / "far";
    fs::create_directories(Home);
    std::string every, text;
    for (int b = 0; b < 1024; ++b) every += static_cast<char>(b & 0xFF);
    for (int line = 1; line <= 200; ++line) text += "line " + std::to_string(line) + " of a text\n";
    std::ofstream(Home / "random.bin", std::ios::binary) << RandomBytes(31, 1048576);
    std::ofstream(Home / "bytes.bin", std::ios::binary) << every;
    std::ofstream(Home / "text.txt", std::ios::binary) << text;
    std::ofstream(Home / "big.bin", std::ios::binary) << RandomBytes(37, 10 * 1048576);
    std::ofstream(Root / "tmux.conf") << "set -g default-terminal xterm-256color\n";
  }
  ~Tree() {
    Output("tmux -S '" + Socket() + "' kill-server 2>/dev/null");
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
  std::string Socket() const { return (Root / "socket").string(); }
};

struct Run {
  double Transfer = -1;  // seconds; -1: the upload did not end whole
  double Whole = -1;
  size_t BadCrc = 0;
  long long Discarded = 0;  // by tmux, for its client
};

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool SameFile(const fs::path& one, const fs::path& other) {
  std::ifstream a(one, std::ios::binary), b(other, std::ios::binary);
  std::ostringstream left, right;
  left << a.rdbuf();
  right << b.rdbuf();
  return a && b && left.str() == right.str();
}

double Stamp(const fs::path& file) {
  std::ifstream in(file);
  double nanoseconds = -1;
  in >> nanoseconds;
  return nanoseconds / 1e9;
}

// One upload of the set.
Run Upload(const Tree& tree, const std::string& dsz, const FileSet& set, bool insideTmux) {
  std::error_code ignored;
  fs::remove_all(tree.Far, ignored);
  fs::create_directories(tree.Far);
  for (const char* stamp : {"t0", "t1"}) fs::remove(tree.Root / stamp, ignored);
  std::string names;
  for (const std::string& name : set.Names) names += " " + name;
  // DSZ starts as soon as the session does, while tmux may still have the
  // terminal's first drawing pending (DSZ waits for the passthrough).
  std::string command =
      "date +%s%N > ../t0; '" + dsz + "' sz" + names + "; date +%s%N > ../t1; echo upload-ended; sleep 5";
  SessionOptions options;
  if (insideTmux) {
    options =
        TmuxClientOptions(tree.Socket(), (tree.Root / "tmux.conf").string(), tree.Home.string(), command);
  } else {
    options.Program = "/bin/sh";
    options.Arguments = {"-c", command};
    options.WorkingDirectory = tree.Home.string();
  }
  SessionHandle session = StartSession(options);
  Run run;
  if (!WaitForText(*session, "DSZ: sending", Wait)) return run;
  auto start = std::chrono::steady_clock::now();
  int status = RunPeerOnTerminal(*session, {"rz", "-vv"}, tree.Far.string(), TransferWait);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bool ended = WaitForText(*session, "upload-ended", Wait);
  run.BadCrc = Count(PeerErrorOutput(*session), "Bad CRC");
  if (insideTmux) {
    std::istringstream discarded(
        Output("tmux -S '" + tree.Socket() + "' list-clients -F '#{client_discarded}'"));
    for (long long bytes; discarded >> bytes;) run.Discarded += bytes;
    Output("tmux -S '" + tree.Socket() + "' kill-server");
  }
  bool whole = status == 0 && ended;
  for (const std::string& name : set.Names) whole = whole && SameFile(tree.Home / name, tree.Far / name);
  if (!whole) {
    std::fprintf(stderr, "rz status %d: %s\n", status, PeerErrorOutput(*session).c_str());
    return run;
  }
  run.Transfer = seconds;
  run.Whole = Stamp(tree.Root / "t1") - Stamp(tree.Root / "t0");
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

struct Figures {
  std::vector<double> Transfer, Whole;
  size_t BadCrc = 0;
  long long Discarded = 0;
  int Failed = 0;
  void Add(const Run& run) {
    Transfer.push_back(run.Transfer);
    Whole.push_back(run.Whole);
    BadCrc += run.BadCrc;
    Discarded += run.Discarded;
    Failed += run.Transfer < 0;
  }
};

double Ratio(double through, double direct) { return direct > 0 && through > 0 ? through / direct : 0.0; }

}  // namespace

int main(int argumentCount, char** arguments) {
  std::string dsz;
  int runs = 5;
  for (int i = 1; i + 1 < argumentCount; i += 2) {
    std::string option = arguments[i];
    if (option == "--dsz") dsz = arguments[i + 1];
    if (option == "--runs") runs = std::atoi(arguments[i + 1]);
  }
  if (dsz.empty()) {
    std::fputs("usage: upload_through_tmux --dsz PATH [--runs N]\n", stderr);
    return 2;
  }
  dsz = fs::absolute(dsz).string();
  Tree tree;
  const FileSet sets[] = {
      {"3 files (1 MB random, every byte value, a text)", {"random.bin", "bytes.bin", "text.txt"}},
      {"10 MB random", {"big.bin"}}};
  std::printf("zmodem upload, median of %d runs: transfer (rz's start to its end) / whole DSZ run\n", runs);
  std::printf("  %-48s %-17s %-17s %-13s %-7s %s\n", "files", "on the terminal", "inside tmux", "times",
              "Bad CRC", "discarded");
  int failed = 0;
  for (const FileSet& set : sets) {
    Figures plain, tmux;
    for (int run = 0; run < runs; ++run) {
      plain.Add(Upload(tree, dsz, set, false));
      tmux.Add(Upload(tree, dsz, set, true));
      std::fprintf(stderr, "  %s, run %d: %.3f / %.3f s, %.3f / %.3f s\n", set.Label.c_str(), run + 1,
                   plain.Transfer.back(), plain.Whole.back(), tmux.Transfer.back(), tmux.Whole.back());
    }
    double directTransfer = Median(plain.Transfer), directWhole = Median(plain.Whole);
    double throughTransfer = Median(tmux.Transfer), throughWhole = Median(tmux.Whole);
    char direct[32], through[32], times[32];
    std::snprintf(direct, sizeof direct, "%.3f / %.3f s", directTransfer, directWhole);
    std::snprintf(through, sizeof through, "%.3f / %.3f s", throughTransfer, throughWhole);
    std::snprintf(times, sizeof times, "%.2f / %.2f", Ratio(throughTransfer, directTransfer),
                  Ratio(throughWhole, directWhole));
    std::printf("  %-48s %-17s %-17s %-13s %-7zu %lld\n", set.Label.c_str(), direct, through, times,
                tmux.BadCrc, tmux.Discarded);
    if (plain.Failed + tmux.Failed > 0)
      std::printf("    %d runs did not end whole\n", plain.Failed + tmux.Failed);
    failed += plain.Failed + tmux.Failed;
  }
  return failed == 0 ? 0 : 1;
}
