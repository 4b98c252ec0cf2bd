// The screen's bottom-right cell (row 25, column 80: the key help's last
// cell) inside a real tmux and a real GNU screen. Both hold the wrap after
// the last column and tell it, when asked, as column 81; their terminfo has
// no way to switch auto-wrap off. The multiplexer runs as the program of the
// harness's emulated terminal (libvterm), so the emulator shows what the
// multiplexer draws; row 25 there must equal, cell by cell, row 25 of the
// same screen on the emulated terminal itself, and so must every other row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "tests/support/remove_tree.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;  // ms: generous, for loaded machines
constexpr int QuietMs = 300;

// A screen with a key help mode: how it is reached and a text that shows
// it is there.
struct HelpMode {
  const char* Name;
  const char* Argument;  // the command-line argument
  const char* Typed;     // keys typed once the menu shows
  bool PressEnd;         // a field changed and End once it shows (the form's save question)
  const char* Shows;
};

const HelpMode Modes[] = {
    {"the banner (menu bar)", "", "", false, "Porthaul 6.0"},
    {"the tagging picker", "UZ", "", false, "Last Tagged:"},
    {"the one-file picker", "UX", "", false, "ESC"},
    {"the line editor", "DX", "", false, "Enter name of file to download:"},
    {"the form", "", "cu", false, "Zmodem Upload Commandline:"},
    {"the save question", "", "cu", true, "Zmodem Upload Commandline:"},
};

struct Scratch {
  fs::path Root;
  Scratch() {
    Root =
        fs::canonical(fs::temp_directory_path()) / ("ph-lastcell-" + std::to_string(std::random_device{}()));
    fs::create_directories(Root / "home");
    fs::create_directories(Root / "screens");
    fs::permissions(Root / "screens", fs::perms::owner_all);
    std::ofstream(Root / "home" / "a.bin") << "payload\n";
  }
  ~Scratch() { RemoveTree(Root); }
};

enum class Multiplexer { None, Tmux, Screen };

// The command line that runs Porthaul with its argument, inside the
// multiplexer's window.
std::string PorthaulCommand(const HelpMode& mode) {
  std::string command = "'" + PorthaulBinary() + "'";
  if (*mode.Argument != '\0') command += std::string(" ") + mode.Argument;
  return command;
}

SessionOptions OptionsFor(Multiplexer multiplexer, const HelpMode& mode, const Scratch& scratch) {
  SessionOptions options;
  options.WorkingDirectory = (scratch.Root / "home").string();
  options.Environment["COMSPEC"] = std::nullopt;
  options.Environment["TMUX"] = std::nullopt;
  options.Environment["STY"] = std::nullopt;
  if (multiplexer == Multiplexer::None) {
    if (*mode.Argument != '\0') options.Arguments = {mode.Argument};
    return options;
  }
  if (multiplexer == Multiplexer::Tmux) {
    fs::path conf = scratch.Root / "tmux.conf";
    std::ofstream(conf) << "set -g status off\nset -g default-terminal tmux-256color\nset -g escape-time 0\n";
    options.Program = "/usr/bin/tmux";
    // Porthaul is not told it runs in tmux: the transfers that cannot pass
    // tmux would stop at row 25 before their screens, and the point here is
    // what tmux makes of the screens themselves.
    options.Arguments = {"-S",          (scratch.Root / "tmux-socket").string(),    "-f", conf.string(),
                         "new-session", "exec env -u TMUX " + PorthaulCommand(mode)};
  } else {
    fs::path conf = scratch.Root / "screenrc";
    std::ofstream(conf)
        << "startup_message off\nterm screen-256color\ndefutf8 on\nhardstatus off\nmaptimeout 0\n";
    options.Environment["SCREENDIR"] = (scratch.Root / "screens").string();
    options.Program = "/usr/bin/screen";
    options.Arguments = {"-c", conf.string(), "-S", "lastcell", "sh", "-c", "exec " + PorthaulCommand(mode)};
  }
  return options;
}

void EndMultiplexer(Multiplexer multiplexer, const Scratch& scratch) {
  if (multiplexer == Multiplexer::Tmux) {
    std::system(
        ("tmux -S '" + (scratch.Root / "tmux-socket").string() + "' kill-server 2>/dev/null").c_str());
  } else if (multiplexer == Multiplexer::Screen) {
    std::system(
        ("SCREENDIR='" + (scratch.Root / "screens").string() + "' screen -S lastcell -X quit 2>/dev/null")
            .c_str());
  }
}

// Every cell of a screen in a help mode, row by row: its text and colours.
struct ScreenCells {
  std::vector<CellLook> Cells;
  std::string Failure;  // why the screen was not reached
};

ScreenCells CellsShown(Multiplexer multiplexer, const HelpMode& mode, const Scratch& scratch) {
  ScreenCells row;
  {
    SessionHandle session = StartSession(OptionsFor(multiplexer, mode, scratch));
    if (*mode.Typed != '\0' && WaitForText(*session, "Porthaul 6.0", Wait)) {
      WaitForQuiet(*session, QuietMs, Wait);
      for (char key : std::string(mode.Typed)) {
        SendBytes(*session, std::string(1, key));
        WaitForQuiet(*session, QuietMs, Wait);
      }
    }
    if (!WaitForText(*session, mode.Shows, Wait)) {
      row.Failure = "did not show \"" + std::string(mode.Shows) + "\":\n" + ScreenText(*session);
    } else {
      WaitForQuiet(*session, QuietMs, Wait);
      if (mode.PressEnd) {
        SendKey(*session, TerminalKey::Down);
        SendKey(*session, TerminalKey::Down);
        SendBytes(*session,
                  "\x1b"
                  "e");  // Alt-E: protocol name 1 erased
        WaitForQuiet(*session, QuietMs, Wait);
        SendBytes(*session, "Named");
        WaitForQuiet(*session, QuietMs, Wait);
        SendKey(*session, TerminalKey::End);
        const char* question = "Save configuration to disk? [y/n]";
        if (!WaitForText(*session, question, Wait))
          row.Failure = "no save question:\n" + ScreenText(*session);
        WaitForQuiet(*session, QuietMs, Wait);
      }
      for (int line = 1; line <= 25; ++line)
        for (int col = 1; col <= 80; ++col) row.Cells.push_back(CellAt(*session, col, line));
    }
    EndMultiplexer(multiplexer, scratch);
  }
  return row;
}

std::string Described(const CellLook& cell) {
  return "\"" + cell.Text + "\" fg " + std::to_string(cell.Foreground) + " bg " +
         std::to_string(cell.Background) + (cell.Bold ? " bold" : "") + (cell.Reverse ? " reverse" : "");
}

// Row 25 to its last cell, and every other row, as on the terminal itself
// (the rows above go on by the wrap inside the multiplexer too).
void ExpectSameScreen(Multiplexer multiplexer, const char* name) {
  for (const HelpMode& mode : Modes) {
    Scratch scratch;  // one directory for both: the picker shows its path
    ScreenCells reference = CellsShown(Multiplexer::None, mode, scratch);
    ASSERT_TRUE(reference.Failure.empty()) << mode.Name << ": " << reference.Failure;
    ScreenCells inside = CellsShown(multiplexer, mode, scratch);
    ASSERT_TRUE(inside.Failure.empty()) << name << ", " << mode.Name << ": " << inside.Failure;
    auto at = [](int col, int line) { return static_cast<size_t>((line - 1) * 80 + col - 1); };
    ASSERT_NE(-1, reference.Cells[at(80, 25)].Background)
        << mode.Name << ": the key help's last cell has a colour";
    for (int col = 1; col <= 80; ++col) {
      const CellLook& want = reference.Cells[at(col, 25)];
      const CellLook& got = inside.Cells[at(col, 25)];
      EXPECT_TRUE(LooksAlike(want, got)) << name << ", " << mode.Name << ", row 25, column " << col << ": "
                                         << Described(got) << " instead of " << Described(want);
    }
    for (int line = 1; line < 25; ++line) {
      for (int col = 1; col <= 80; ++col) {
        const CellLook& want = reference.Cells[at(col, line)];
        const CellLook& got = inside.Cells[at(col, line)];
        if (LooksAlike(want, got)) continue;
        ADD_FAILURE() << name << ", " << mode.Name << ", row " << line << ", column " << col << ": "
                      << Described(got) << " instead of " << Described(want);
        break;  // one cell a row tells enough
      }
    }
  }
}

TEST(LastCell, InATmuxPaneRowTwentyFiveIsWholeInEveryHelpMode) {
  ASSERT_EQ(0, std::system("tmux -V >/dev/null 2>&1"))
      << "tmux is not installed (make test-deps installs it)";
  ExpectSameScreen(Multiplexer::Tmux, "tmux");
}

TEST(LastCell, InGnuScreenRowTwentyFiveIsWholeInEveryHelpMode) {
  ASSERT_EQ(0, std::system("screen -v >/dev/null 2>&1"))
      << "GNU screen is not installed (make test-deps installs it)";
  ExpectSameScreen(Multiplexer::Screen, "GNU screen");
}

}  // namespace
