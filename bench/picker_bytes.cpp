// Bytes the refresher sends to the terminal for the picker's moves, against
// the cells each move changes. The picker runs on the in-memory platform
// over a real temporary directory of 40 files; the video memory before and
// after each move goes through the refresher's translation for a few
// terminal types.
//
// Usage: picker_bytes [TERM...]   (default: xterm-256color linux screen)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/forty_files.h"
#include "look/colours.h"
#include "look/settings.h"
#include "picker/directory_list.h"
#include "picker/picker_steps.h"
#include "platform/fake_platform.h"
#include "platform/terminal/terminal_output.h"
#include "platform/video_memory.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

namespace fs = std::filesystem;

struct Move {
  const char* Name;
  std::vector<KeyCode> Setup;  // keys before the measured one, not measured
  KeyCode Key;
};

const Move Moves[] = {
    {"line down (no scroll)", {}, KeyDown},
    {"line down (scrolls)", std::vector<KeyCode>(13, KeyDown), KeyDown},
    {"line up (scrolls)", {KeyEnd, KeyPageUp}, KeyUp},
    {"page down (first)", {}, KeyPageDown},
    {"page down (next 13)", {KeyPageDown}, KeyPageDown},
    {"page up (next 13)", {KeyEnd, KeyPageUp}, KeyPageUp},
    {"end", {}, KeyEnd},
    {"home", {KeyEnd}, KeyHome},
};

int ChangedCells(const uint8_t* before, const uint8_t* after) {
  int changed = 0;
  for (int cell = 0; cell < ScreenCells; ++cell)
    if (std::memcmp(before + cell * 2, after + cell * 2, 2) != 0) ++changed;
  return changed;
}

std::string MakeDirectory() { return MakeFortyFiles("porthaul-bench-"); }

// Opens a picker on the directory; the terminal then shows its first screen.
void OpenOnScreen(PickerState& state, const TerminalCapabilities& caps, TerminalShows& shown) {
  FakeReset();
  DetectVideo();
  Settings = DefaultSettings();
  SetColours();
  state = PickerState{};
  OpenPicker(state, 30, false);
  ReadDirectory(state);
  CursorHidden();
  shown = TerminalShows{};
  FlushScreenChanges(caps, VideoMemory, HardwareCursor, true, shown);
}

// What the picker told the platform it moved, for the refresher.
std::vector<BlockMove> TakeBlockMoves() {
  std::vector<BlockMove> moves;
  for (const FakeBlockMove& move : FakeBlockMoves())
    if (move.ToLeft == move.Left) moves.push_back({move.Left, move.Top, move.Right, move.Bottom, move.ToTop});
  FakeClearBlockMoves();
  return moves;
}

// marginsShown: as after a start-up check where the terminal showed left
// and right margins (where terminfo has them); the wrap is taken as shown.
void MeasureTerminal(const char* term, bool marginsShown) {
  TerminalCapabilities caps;
  std::string error;
  if (!LoadTerminalCapabilities(term, caps, error)) {
    std::printf("%s: %s\n", term, error.c_str());
    return;
  }
  if (!caps.ColumnMargins.Present && marginsShown) return;
  caps.MarginsProven = marginsShown;
  caps.WrapProven = true;
  const char* note = !caps.ColumnMargins.Present ? ""
                     : marginsShown              ? " (margins shown at start-up)"
                                                 : " (margins not shown: tmux, screen)";
  std::printf("\nTERM=%s%s\n%-24s %8s %8s %10s\n", term, note, "move", "cells", "bytes", "bytes/cell");
  for (const Move& move : Moves) {
    PickerState state;
    auto shown = std::make_unique<TerminalShows>();
    OpenOnScreen(state, caps, *shown);
    for (KeyCode key : move.Setup) ActOnKey(state, key);
    FlushScreenChanges(caps, VideoMemory, HardwareCursor, false, *shown, TakeBlockMoves());
    std::vector<uint8_t> before(VideoMemory, VideoMemory + ScreenCells * 2);
    ActOnKey(state, move.Key);
    int cells = ChangedCells(before.data(), VideoMemory);
    size_t bytes =
        FlushScreenChanges(caps, VideoMemory, HardwareCursor, false, *shown, TakeBlockMoves()).size();
    std::printf("%-24s %8d %8zu %10.1f\n", move.Name, cells, bytes,
                cells == 0 ? 0.0 : static_cast<double>(bytes) / cells);
  }
  auto shown = std::make_unique<TerminalShows>();
  size_t full = FlushScreenChanges(caps, VideoMemory, HardwareCursor, true, *shown).size();
  std::printf("%-24s %8d %8zu %10.1f\n", "(whole screen repaint)", ScreenCells, full,
              static_cast<double>(full) / ScreenCells);
}

}  // namespace

int main(int argumentCount, char** arguments) {
  fs::path before = fs::current_path();
  std::string directory = MakeDirectory();
  fs::current_path(directory);
  std::printf("Picker moves over a list of 41 entries (40 files and \"..\"), window at column 30.\n");
  std::printf("cells: screen cells the move changed; bytes: what the refresher sends for them.\n");
  std::vector<const char*> terms;
  for (int i = 1; i < argumentCount; ++i) terms.push_back(arguments[i]);
  if (terms.empty()) terms = {"xterm-256color", "linux", "screen"};
  for (const char* term : terms) {
    MeasureTerminal(term, true);
    MeasureTerminal(term, false);
  }
  fs::current_path(before);
  fs::remove_all(directory);
  return 0;
}
