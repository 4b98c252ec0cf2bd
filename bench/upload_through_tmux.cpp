// The time of a Zmodem upload (three files: a megabyte of random bytes, a
// file of every byte value, a text) from DSZ to a real rz reading the
// user's terminal, once with DSZ on that terminal and once inside tmux,
// whose client runs on it (the upload goes out through tmux's
// passthrough). Prints the median of a few runs of each, the ratio, and the
// bytes rz read; from the terminal's output the far end starts (after the
// announcement) to rz's end.
//
//   upload_through_tmux --dsz PATH [--runs N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;
constexpr int TransferWait = 120000;

struct Tree {
  fs::path Root, Home, Far;
  Tree() {
    Root = fs::canonical(fs::temp_directory_path()) /
           ("ph-bench-tmux-" + std::to_string(std::random_device{}()));
    Home = Root / "home";
    Far = Root / "far";
    fs::create_directories(Home);
    std::mt19937 bytes(31);
    std::string random, every, text;
    for (int i = 0; i < 1048576; ++i) random += static_cast<char>(bytes() & 0xFF);
    for (int b = 0; b < 1024; ++b) every += static_cast<char>(b & 0xFF);
    for (int line = 1; line <= 200; ++line) text += "line " + std::to_string(line) + " of a text\n";
    std::ofstream(Home / "random.bin", std::ios::binary) << random;
    std::ofstream(Home / "bytes.bin", std::ios::binary) << every;
    std::ofstream(Home / "text.txt", std::ios::binary) << text;
    std::ofstream(Root / "tmux.conf") << "set -g default-terminal xterm-256color\n";
  }
  ~Tree() {
    std::string kill = "tmux -S '" + (Root / "socket").string() + "' kill-server 2>/dev/null";
    if (std::system(kill.c_str()) != 0) {}
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
};

// One upload; its seconds, or -1 when it failed.
double Upload(const Tree& tree, const std::string& dsz, bool insideTmux) {
  std::error_code ignored;
  fs::remove_all(tree.Far, ignored);
  fs::create_directories(tree.Far);
  SessionOptions options;
  // DSZ starts once the new session's first drawing is done, as in a
  // session the user works in (see the report: a redraw tmux has pending
  // when the transfer starts drops what the pane hands through).
  std::string command = "sleep 0.5; '" + dsz + "' sz random.bin bytes.bin text.txt";
  if (insideTmux) {
    options = TmuxClientOptions((tree.Root / "socket").string(), (tree.Root / "tmux.conf").string(),
                                tree.Home.string(), command + "; sleep 5");
  } else {
    options.Program = "/bin/sh";
    options.Arguments = {"-c", command + "; sleep 5"};
    options.WorkingDirectory = tree.Home.string();
  }
  SessionHandle session = StartSession(options);
  if (!WaitForText(*session, "DSZ: sending 3 files", Wait)) return -1;
  auto start = std::chrono::steady_clock::now();
  int status = RunPeerOnTerminal(*session, {"rz", "-vv"}, tree.Far.string(), TransferWait);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bool whole = status == 0 && fs::file_size(tree.Far / "random.bin", ignored) == 1048576;
  if (insideTmux &&
      std::system(("tmux -S '" + (tree.Root / "socket").string() + "' kill-server").c_str()) != 0) {}
  if (!whole) std::fprintf(stderr, "rz status %d: %s\n", status, PeerErrorOutput(*session).c_str());
  return whole ? seconds : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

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
  Tree tree;
  std::vector<double> plain, tmux;
  for (int run = 0; run < runs; ++run) {
    plain.push_back(Upload(tree, dsz, false));
    tmux.push_back(Upload(tree, dsz, true));
    std::fprintf(stderr, "  run %d: %.3f s, %.3f s\n", run + 1, plain.back(), tmux.back());
  }
  double direct = Median(plain), through = Median(tmux);
  std::printf("zmodem upload of 3 files (1 MB random, every byte value, a text), median of %d:\n", runs);
  std::printf("  on the terminal: %.3f s\n  inside tmux:     %.3f s  (%.2f times)\n", direct, through,
              direct > 0 ? through / direct : 0.0);
  int failed = static_cast<int>(std::count(plain.begin(), plain.end(), -1.0) +
                                std::count(tmux.begin(), tmux.end(), -1.0));
  if (failed > 0) std::printf("  %d runs did not end whole\n", failed);
  return failed == 0 ? 0 : 1;
}
