// Porthaul in a real tmux pane (tmux's own server on a private socket, no
// client attached), read back with tmux capture-pane: tmux has no left and
// right margins although TERM=xterm-256color promises them, so what the
// program sends must hold on a terminal that lacks them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/e2e/pty_harness.h"
#include "tests/support/command_output.h"
#include "tests/support/remove_tree.h"
#include "tests/support/short_temp.h"

namespace {

namespace fs = std::filesystem;

constexpr int WaitMs = 10000;  // generous, for loaded machines

// A tmux server of its own with one 80 x 25 pane (status line off,
// default-terminal xterm-256color), killed at the end.
struct TmuxPane {
  fs::path Directory;
  std::string Tmux;
  explicit TmuxPane(const fs::path& directory) : Directory(directory) {
    std::ofstream(Directory / "tmux.conf") << "set -g status off\nset -g default-terminal xterm-256color\n";
    Tmux =
        "tmux -S '" + (Directory / "socket").string() + "' -f '" + (Directory / "tmux.conf").string() + "'";
  }
  ~TmuxPane() { Output(Tmux + " kill-server 2>/dev/null"); }
  bool Start(const fs::path& workingDirectory, const std::string& command) {
    return std::system((Tmux + " new-session -d -x 80 -y 25 -s pane -c '" + workingDirectory.string() +
                        "' \"" + command + "\"")
                           .c_str()) == 0;
  }
  // The pane's cells: characters, colours and attributes.
  std::string Capture() { return Output(Tmux + " capture-pane -p -e -t pane 2>/dev/null"); }
  std::string Text() { return Output(Tmux + " capture-pane -p -t pane 2>/dev/null"); }
  void Keys(const std::string& keys) { Output(Tmux + " send-keys -t pane " + keys); }
  // Waits until the pane holds text; false on timeout.
  bool WaitForText(const std::string& text) {
    for (int waited = 0; waited < WaitMs; waited += 50) {
      if (Text().find(text) != std::string::npos) return true;
      usleep(50 * 1000);
    }
    return false;
  }
  // The pane once it has not changed for a moment.
  std::string Settled() {
    std::string last = Capture();
    for (int waited = 0; waited < WaitMs; waited += 300) {
      usleep(300 * 1000);
      std::string now = Capture();
      if (now == last) return now;
      last = now;
    }
    return last;
  }
};

// After many scrolls of the picker's list in a tmux pane with
// TERM=xterm-256color, the pane (characters, colours and attributes) is
// the same as its own repaint by Ctrl-L: no scroll took whole rows where
// only the list's columns were meant, the pull-down beside it and the
// window's frame stay.
TEST(TmuxEndToEnd, AfterManyPickerScrollsThePaneEqualsItsRepaint) {
  ASSERT_EQ(0, std::system("tmux -V >/dev/null 2>&1"))
      << "tmux is not installed (make test-deps installs it)";
  fs::path root = fs::canonical(ShortTemporaryRoot()) / ("ph-tmux-" + std::to_string(std::random_device{}()));
  fs::path home = root / "home";
  fs::create_directories(home);
  std::mt19937 words(5);
  for (int i = 0; i < 36; ++i) {
    std::string name = "t" + std::to_string(10 + i);
    for (int length = 2 + static_cast<int>(words() % 5); length > 0; --length)
      name += static_cast<char>('a' + words() % 26);
    std::ofstream(home / (name + (i % 2 ? ".zip" : ".exe")))
        << std::string(words() % 100000 >> (words() % 12), 'x');
  }
  {
    TmuxPane pane(root);
    ASSERT_TRUE(pane.Start(home,
                           "env -u LINES -u COLUMNS -u NO_COLOR -u LC_ALL -u LC_CTYPE TERM=xterm-256color "
                           "LANG=C.UTF-8 TZ=UTC '" +
                               PorthaulBinary() + "' UZ"));
    ASSERT_TRUE(pane.WaitForText("Last Tagged:")) << pane.Capture();
    std::string first = pane.Settled();
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 20; ++i) {
        pane.Keys("Down");
        usleep(30 * 1000);  // most keys get a refresh of their own: a scroll each
      }
      for (int i = 0; i < 16; ++i) {
        pane.Keys("Up");
        usleep(30 * 1000);
      }
    }
    std::string scrolled = pane.Settled();
    EXPECT_NE(first, scrolled) << "the list moved";
    std::string text = pane.Text();
    EXPECT_NE(std::string::npos, text.find("Jmodem")) << text;
    pane.Keys("C-l");
    usleep(300 * 1000);
    std::string repainted = pane.Settled();
    std::vector<CellLook> repaint = CellsOfCapture(repainted, 80, 25),
                          kept = CellsOfCapture(scrolled, 80, 25);
    for (size_t cell = 0; cell < repaint.size(); ++cell)
      ASSERT_TRUE(LooksAlike(repaint[cell], kept[cell]))
          << "cell " << cell % 80 + 1 << "," << cell / 80 + 1 << "\n"
          << scrolled << "\n"
          << repainted;
    pane.Keys("Escape");
  }
  RemoveTree(root);
}

}  // namespace
