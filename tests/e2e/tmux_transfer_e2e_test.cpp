// Transfers from Porthaul inside a real tmux whose client runs on the
// harness's terminal, the user's terminal: a Zmodem upload goes out
// through tmux's passthrough to a real rz reading that terminal, and the
// pane's settings are as before afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "tests/e2e/program_file.h"
#include "tests/e2e/pty_harness.h"
#include "tests/support/command_output.h"
#include "tests/support/remove_tree.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;          // ms: generous, for loaded machines
constexpr int TransferWait = 60000;  // ms: a whole protocol session

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// root/home holds the three files, root/far is the far end's directory;
// the tmux server's socket and configuration are in root.
struct Tree {
  fs::path Root, Home, Far;
  std::string Random, EveryByte, Text;
  Tree() {
    Root =
        fs::canonical(fs::temp_directory_path()) / ("ph-tmux-up-" + std::to_string(std::random_device{}()));
    Home = Root / "home";
    Far = Root / "far";
    fs::create_directories(Home);
    fs::create_directories(Far);
    std::mt19937 bytes(31);
    for (int i = 0; i < 1048576; ++i) Random += static_cast<char>(bytes() & 0xFF);
    for (int copy = 0; copy < 4; ++copy)
      for (int b = 0; b < 256; ++b) EveryByte += static_cast<char>(b);
    for (int line = 1; line <= 200; ++line) Text += "line " + std::to_string(line) + " of a text\n";
    std::ofstream(Home / "bytes.bin", std::ios::binary) << EveryByte;
    std::ofstream(Home / "random.bin", std::ios::binary) << Random;
    std::ofstream(Home / "text.txt", std::ios::binary) << Text;
    std::ofstream(Root / "tmux.conf") << "set -g default-terminal xterm-256color\n";
  }
  ~Tree() {
    Output(Tmux() + " kill-server 2>/dev/null");
    RemoveTree(Root);
  }
  std::string Tmux() const {
    return "tmux -S '" + (Root / "socket").string() + "' -f '" + (Root / "tmux.conf").string() + "'";
  }
  // The pane's own allow-passthrough and the session's own status line.
  std::string Settings() const {
    return Output(Tmux() + " show-options -p allow-passthrough 2>&1; " + Tmux() +
                  " show-options status 2>&1");
  }
};

// Porthaul in a tmux pane whose client is the harness's terminal.
SessionHandle StartInTmux(const Tree& tree, const std::string& keys) {
  return StartSession(TmuxClientOptions(
      (tree.Root / "socket").string(), (tree.Root / "tmux.conf").string(), tree.Home.string(),
      "env -u COMSPEC -u LINES -u COLUMNS LANG=C.UTF-8 '" + PorthaulBinary() + "' " + keys));
}

// Three tagged files, one of every byte value and one of a megabyte of
// random bytes among them, reach a real rz outside tmux whole and without
// a single retry, and tmux discards none of what it holds for the
// terminal; the status line (on, inherited) and the pane's passthrough
// (off, inherited) are as they were.
TEST(TmuxTransferEndToEnd, ZmodemUploadOfThreeTaggedFilesReachesARealRzOutsideTmux) {
  ASSERT_EQ(0, std::system("tmux -V >/dev/null 2>&1"))
      << "tmux is not installed (make test-deps installs it)";
  Tree tree;
  SessionHandle session = StartInTmux(tree, "UZ");
  ASSERT_TRUE(WaitForText(*session, "Last Tagged:", Wait)) << ScreenText(*session);
  WaitForQuiet(*session, 150, Wait);
  std::string before = tree.Settings();
  // home lists "..", bytes.bin, random.bin, text.txt: Space tags and moves on
  SendKey(*session, TerminalKey::Down);
  SendBytes(*session, " ");
  ASSERT_TRUE(WaitForText(*session, "1: bytes.bin", Wait)) << ScreenText(*session);
  SendBytes(*session, " ");
  ASSERT_TRUE(WaitForText(*session, "2: random.bin", Wait)) << ScreenText(*session);
  SendBytes(*session, " ");
  ASSERT_TRUE(WaitForText(*session, "3: text.txt", Wait)) << ScreenText(*session);
  SendKey(*session, TerminalKey::Enter);
  ASSERT_TRUE(WaitForText(*session, "DSZ: sending 3 files", Wait)) << ScreenText(*session);

  int status = RunPeerOnTerminal(*session, {"rz", "-vv"}, tree.Far.string(), TransferWait);
  EXPECT_EQ(status, 0) << PeerErrorOutput(*session);
  ASSERT_TRUE(WaitForText(*session, "End: ", TransferWait)) << ScreenText(*session);
  EXPECT_TRUE(WaitForText(*session, "DSZ: 3 of 3 files sent", Wait)) << ScreenText(*session);
  EXPECT_EQ(ReadBytes(tree.Far / "bytes.bin"), tree.EveryByte);
  EXPECT_EQ(ReadBytes(tree.Far / "random.bin"), tree.Random);
  EXPECT_EQ(ReadBytes(tree.Far / "text.txt"), tree.Text);
  EXPECT_EQ(Count(PeerErrorOutput(*session), "Bad CRC"), 0u) << PeerErrorOutput(*session);
  EXPECT_EQ(Count(PeerErrorOutput(*session), "Garbage"), 0u) << PeerErrorOutput(*session);
  EXPECT_EQ(tree.Settings(), before);
  EXPECT_EQ(Output(tree.Tmux() + " list-clients -F 'discarded #{client_discarded}'"), "discarded 0\n")
      << "tmux dropped bytes it held for the terminal";
  SendBytes(*session, " ");
  EXPECT_TRUE(WaitForExit(*session, Wait).Ended);
}

// A send started as the session starts, while tmux may still have the
// terminal's first drawing pending (it drops what the pane hands through
// meanwhile): DSZ asks the terminal through the passthrough and starts the
// sender once it answered, so a terminal that starts its rz on the
// sender's first frame ("rz", CR, ZRQINIT; a lost one is sent again only
// after seconds, without the "rz") gets that frame and the file arrives.
TEST(TmuxTransferEndToEnd, ASendStartedWithTheSessionReachesTheTerminalFromItsFirstFrame) {
  ASSERT_EQ(0, std::system("tmux -V >/dev/null 2>&1"))
      << "tmux is not installed (make test-deps installs it)";
  Tree tree;
  std::string dsz = std::string(PORTHAUL_BUILD_DIRECTORY) + "/DSZ";
  SessionHandle session =
      StartSession(TmuxClientOptions((tree.Root / "socket").string(), (tree.Root / "tmux.conf").string(),
                                     tree.Home.string(), "'" + dsz + "' sz text.txt; sleep 5"));
  const std::string zrqinit =
      "**\x18"
      "B00000000000000";
  ASSERT_TRUE(WaitForOutput(*session, zrqinit, TransferWait)) << ScreenText(*session);
  std::string raw = RawOutput(*session);
  EXPECT_LT(raw.find("rz\r"), raw.find(zrqinit)) << "the sender's first frame was lost";
  EXPECT_EQ(RunPeerOnTerminal(*session, {"rz", "-vv"}, tree.Far.string(), TransferWait), 0)
      << PeerErrorOutput(*session);
  EXPECT_EQ(ReadBytes(tree.Far / "text.txt"), tree.Text);
}

// A download cannot pass tmux: choosing one shows why and what to do on
// row 25 before any question or driver, and a key brings the menus back.
// (The status line is off so that the pane holds all 25 rows.)
TEST(TmuxTransferEndToEnd, ADownloadSaysOnRow25ThatItCannotPassTmuxAndTheMenusStay) {
  ASSERT_EQ(0, std::system("tmux -V >/dev/null 2>&1"))
      << "tmux is not installed (make test-deps installs it)";
  Tree tree;
  std::ofstream(tree.Root / "tmux.conf", std::ios::app) << "set -g status off\n";
  SessionHandle session = StartInTmux(tree, "DX");  // Download, Xmodem: its template asks for a name
  ASSERT_TRUE(WaitForText(*session, "Downloads cannot pass tmux", Wait)) << ScreenText(*session);
  EXPECT_EQ(
      RowText(*session, 25).find(" Downloads cannot pass tmux: run Porthaul outside tmux. Press a key."), 0u)
      << ScreenText(*session);
  std::string screen = ScreenText(*session);
  EXPECT_EQ(screen.find("Enter name of file"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Start: "), std::string::npos) << screen;
  SendBytes(*session, " ");
  ASSERT_TRUE(WaitForTextGone(*session, "Downloads cannot pass tmux", Wait)) << ScreenText(*session);
  EXPECT_TRUE(WaitForText(*session, "Download", Wait)) << ScreenText(*session);
  EXPECT_EQ(ScreenText(*session).find("Start: "), std::string::npos) << ScreenText(*session);
}

}  // namespace
