// Porthaul on the terminals people have: 80 x 24 (xterm's and tmux's
// default), 80 x 23 (tmux's window less its status line), larger windows, an 8-bit locale on a VT220, a screen spoilt by
// another program's output and mended with Ctrl-L, a slow line that splits
// an arrow key.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_file.h"
#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;          // ms: generous, for loaded machines
constexpr int TransferWait = 60000;  // ms: a whole protocol session

void Settle(PtySession& session) { WaitForQuiet(session, 200, Wait); }

std::string Repeated(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

// root/home (where the program starts) holds a.bin; root/far is the far
// end's directory.
struct Tree {
  fs::path Root, Home, Far;
  Tree() {
    Root = fs::canonical(fs::temp_directory_path()) / ("ph-kinds-" + std::to_string(std::random_device{}()));
    Home = Root / "home";
    Far = Root / "far";
    for (const fs::path& directory : {Home, Far}) fs::create_directories(directory);
    std::ofstream(Home / "a.bin", std::ios::binary) << Repeated("0123456789", 500);
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
};

// Every cell of a screen, row by row.
using Cells = std::vector<CellLook>;

Cells CellsOf(const PtySession& session, int columns, int rows) {
  Cells cells;
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= columns; ++col) cells.push_back(CellAt(session, col, row));
  return cells;
}

// Where the 80 x 25 image should stand: columns left + 1 .., rows top + 1 ..,
// leftOutRows image rows from leftOut on not shown.
struct Placement {
  int Left = 0, Top = 0, LeftOut = 0, LeftOutRows = 1;
};

// 80 x 23: the desktop's last row of shading (23) and the shadow row above
// it (22) left out.
constexpr Placement On80x23{0, 0, 22, 2};

// Empty when the terminal's cells (columns x rows, row by row) show image
// (80 x 25 cells) at place with blank margins; else the first difference.
// Image row ignored (0: none) is not compared.
std::string DifferenceBetween(const Cells& terminal, const Cells& image, Placement place, int columns,
                              int rows, int ignored = 0) {
  for (int row = 1; row <= rows; ++row) {
    int imageRow = row - place.Top;
    if (place.LeftOut != 0 && imageRow >= place.LeftOut) imageRow += place.LeftOutRows;
    if (imageRow == ignored) continue;
    for (int col = 1; col <= columns; ++col) {
      int imageCol = col - place.Left;
      const CellLook& shown = terminal[(row - 1) * columns + col - 1];
      std::ostringstream where;
      where << "terminal cell (" << col << "," << row << ")";
      if (imageRow < 1 || imageRow > 25 || imageCol < 1 || imageCol > 80) {
        if (shown.Text != " " || shown.Background != -1)
          return where.str() + " of the margin holds \"" + shown.Text + "\"";
        continue;
      }
      const CellLook& want = image[(imageRow - 1) * 80 + imageCol - 1];
      if (!LooksAlike(shown, want))
        return where.str() + " holds \"" + shown.Text + "\", image cell (" + std::to_string(imageCol) + "," +
               std::to_string(imageRow) + ") is \"" + want.Text + "\"";
    }
  }
  return "";
}

// The same for what the session's terminal shows now.
std::string DifferenceFrom(const PtySession& session, const Cells& image, Placement place, int columns,
                           int rows) {
  return DifferenceBetween(CellsOf(session, columns, rows), image, place, columns, rows);
}

// With a.bin tagged: Enter runs the upload, a real rz on the far side takes
// it, and a key after the end stamp ends the program with the file whole.
void UploadTheTaggedFileToAFarRz(PtySession& session, const Tree& tree) {
  ASSERT_TRUE(WaitForText(session, "1: a.bin", Wait)) << ScreenText(session);
  SendKey(session, TerminalKey::Enter);
  ASSERT_TRUE(WaitForText(session, "Start: ", Wait)) << ScreenText(session);
  int status = RunPeerOnTerminal(session, {"rz"}, tree.Far.string(), TransferWait);
  EXPECT_EQ(status, 0) << PeerErrorOutput(session);
  ASSERT_TRUE(WaitForText(session, "press a key...", TransferWait)) << ScreenText(session);
  SendBytes(session, " ");
  ProgramEnd end = WaitForExit(session, Wait);
  EXPECT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_EQ(ReadBytes(tree.Far / "a.bin"), Repeated("0123456789", 500));
}

// The first screen of the program on a plain 80 x 25 terminal.
Cells ReferenceScreen() {
  SessionOptions options;
  SessionHandle session = StartSession(options);
  EXPECT_TRUE(WaitForText(*session, "Information", Wait)) << ScreenText(*session);
  Settle(*session);
  return CellsOf(*session, 80, 25);
}

TEST(TerminalKinds, At80x24RowTwentyThreeIsLeftOutAndAZmodemUploadWorks) {
  Tree tree;
  SessionOptions options;
  options.Arguments = {"UZ"};  // Upload, Zmodem: the tagging picker
  options.Environment["COMSPEC"] = std::nullopt;
  options.WorkingDirectory = tree.Home.string();
  options.Rows = 24;
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "Last Tagged:", Wait)) << ScreenText(*session);
  Settle(*session);
  EXPECT_EQ(RowText(*session, 1).rfind("╔", 0), 0u) << ScreenText(*session);
  EXPECT_EQ(RowText(*session, 23), Repeated("▀", 80)) << "image row 24 on terminal row 23";
  EXPECT_NE(RowText(*session, 24).find("ESC"), std::string::npos) << "the key help on the last row";
  EXPECT_NE(RowText(*session, 21).find("file(s)"), std::string::npos)
      << "the list's bottom frame stays on row 21";
  SendKey(*session, TerminalKey::Down);
  SendBytes(*session, " ");
  UploadTheTaggedFileToAFarRz(*session, tree);
}

// Every kind of screen started on 80 x 23 shows all of the 80 x 25 image
// but rows 22 and 23: the same screen, with the window then made 80 x 25,
// differs from what 80 x 23 showed only there. Rows 22 and 23 hold nothing
// but the desktop's shading and shadows; the bottom border, the key help and
// every window, form and box are whole.
TEST(TerminalKinds, At80x23EveryScreenLeavesOutOnlyTheShadingAndShadowRows) {
  struct Case {
    const char* Keys;
    const char* Shows;  // text on the screen once it is drawn
    int ChangingRow;    // an image row that may change meanwhile (the clock); 0 none
  } cases[] = {{"", "Information", 0},
               {"U", "Ymodem", 0},
               {"D", "Ymodem", 0},
               {"C", "Downloads", 0},
               {"S", "Command", 0},
               {"I", "Time", 4},
               {"UZ", "Last Tagged:", 0},
               {"CU", "Zmodem Upload Commandline:", 0},
               {"CD", "Zmodem Download Commandline:", 0},
               {"CO", "Default Upload Directory:", 0},
               {"SC", "Enter DOS command", 0}};
  Tree tree;
  for (const Case& c : cases) {
    std::string name = std::string("keys \"") + c.Keys + "\"";
    SessionOptions options;
    options.Arguments = {c.Keys};
    options.WorkingDirectory = tree.Home.string();
    options.Rows = 23;
    SessionHandle session = StartSession(options);
    ASSERT_TRUE(WaitForText(*session, c.Shows, Wait)) << name << "\n" << ScreenText(*session);
    Settle(*session);
    Cells small = CellsOf(*session, 80, 23);
    EXPECT_EQ(RowText(*session, 22), Repeated("▀", 80)) << name << ": the bottom border, image row 24";
    ResizeTerminal(*session, 80, 25);
    ASSERT_TRUE(WaitUntil(
        *session, [&] { return RowText(*session, 24) == Repeated("▀", 80); }, Wait))
        << name << "\n"
        << ScreenText(*session);
    Settle(*session);
    Cells image = CellsOf(*session, 80, 25);
    EXPECT_EQ(DifferenceBetween(small, image, On80x23, 80, 23, c.ChangingRow), "") << name;
  }
}

// On 80 x 23: the System menu's command runs in the DOS command window and
// the menus come back whole afterwards; a form is edited, accepted and
// answered on the bottom row, and the menu shows the edit.
TEST(TerminalKinds, At80x23TheDosCommandAndAFormWorkEndToEnd) {
  Tree tree;
  Cells menuBar = ReferenceScreen();
  SessionOptions options;
  options.Arguments = {"SC"};
  options.Environment["COMSPEC"] = std::nullopt;
  options.WorkingDirectory = tree.Home.string();
  options.Rows = 23;
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "Enter DOS command", Wait)) << ScreenText(*session);
  Settle(*session);
  SendBytes(*session, "echo ran-at-$((20 + 3))-rows\r");
  ASSERT_TRUE(WaitForText(*session, "ran-at-23-rows", Wait)) << ScreenText(*session);
  ASSERT_TRUE(WaitForText(*session, "press a key...", Wait)) << ScreenText(*session);
  SendBytes(*session, " ");
  std::string difference;
  EXPECT_TRUE(WaitUntil(
      *session,
      [&] {
        difference = DifferenceFrom(*session, menuBar, On80x23, 80, 23);
        return difference.empty();
      },
      Wait))
      << "the menu bar after the command: " << difference << "\n"
      << ScreenText(*session);

  SendBytes(*session, "cu");
  ASSERT_TRUE(WaitForText(*session, "Zmodem Upload Commandline:", Wait)) << ScreenText(*session);
  Settle(*session);
  for (int field = 1; field < 7; ++field) SendKey(*session, TerminalKey::Down);  // name 3, on row 20
  SendBytes(*session,
            "\x1b"
            "e");  // Alt-E
  Settle(*session);
  SendBytes(*session, "Q3");
  EXPECT_TRUE(WaitUntil(
      *session, [&] { return RowText(*session, 20).find("Q3") != std::string::npos; }, Wait))
      << ScreenText(*session);
  SendKey(*session, TerminalKey::End);
  EXPECT_TRUE(WaitUntil(
      *session,
      [&] { return RowText(*session, 23).find("Save configuration to disk?") != std::string::npos; }, Wait))
      << "the question on the bottom row\n"
      << ScreenText(*session);
  SendBytes(*session, "n");
  ASSERT_TRUE(WaitForTextGone(*session, "Save configuration", Wait)) << ScreenText(*session);
  SendBytes(*session, "u");
  EXPECT_TRUE(WaitForText(*session, " Q3 ", Wait)) << "the Upload box names the edited protocol\n"
                                                   << ScreenText(*session);
}

// On 80 x 23 with a directory longer than the list: the picker scrolls down
// and up and its window always equals its own repaint (Ctrl-L); a tagged
// file goes by Zmodem and the end stamp shows on the normal screen.
TEST(TerminalKinds, At80x23ThePickerScrollsTagsAndUploads) {
  Tree tree;
  for (int number = 10; number < 50; ++number)
    std::ofstream(tree.Home / ("file" + std::to_string(number) + ".txt")) << "file " << number << "\n";
  SessionOptions options;
  options.Arguments = {"UZ"};
  options.Environment["COMSPEC"] = std::nullopt;
  options.WorkingDirectory = tree.Home.string();
  options.Rows = 23;
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "Last Tagged:", Wait)) << ScreenText(*session);
  Settle(*session);
  EXPECT_NE(RowText(*session, 21).find("file(s)"), std::string::npos) << "the list's bottom frame on row 21";
  EXPECT_NE(RowText(*session, 23).find("ESC"), std::string::npos) << "the key help on the last row";
  struct Step {
    TerminalKey Key;
    int Times;
  } steps[] = {{TerminalKey::Down, 30}, {TerminalKey::Up, 20},  {TerminalKey::PageDown, 2},
               {TerminalKey::End, 1},   {TerminalKey::Home, 1}, {TerminalKey::Down, 1}};
  for (const Step& step : steps) {
    for (int time = 0; time < step.Times; ++time) SendKey(*session, step.Key);
    Settle(*session);
    Cells before = CellsOf(*session, 80, 23);
    SendBytes(*session, "\x0c");
    Settle(*session);
    EXPECT_EQ(DifferenceBetween(CellsOf(*session, 80, 23), before, Placement(), 80, 23), "")
        << "key " << static_cast<int>(step.Key) << " x" << step.Times << "\n"
        << ScreenText(*session);
  }
  SendBytes(*session, " ");  // the highlight is on the second entry after "..": a.bin
  UploadTheTaggedFileToAFarRz(*session, tree);
}

// 120 x 40: the screen of 80 x 25 centred, margins blank; resized to
// 80 x 24 and back it is drawn again at each new place.
TEST(TerminalKinds, LargerWindowsShowTheScreenCentred) {
  Cells image = ReferenceScreen();
  SessionOptions options;
  options.Columns = 120;
  options.Rows = 40;
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "Information", Wait)) << ScreenText(*session);
  struct Size {
    int Columns, Rows;
    Placement Place;
  } sizes[] = {{120, 40, {20, 7, 0}}, {80, 24, {0, 0, 23}}, {120, 40, {20, 7, 0}},
               {81, 27, {0, 1, 0}},   {80, 23, On80x23},    {120, 40, {20, 7, 0}}};
  bool first = true;
  for (const Size& size : sizes) {
    std::string name = std::to_string(size.Columns) + "x" + std::to_string(size.Rows);
    if (!first) ResizeTerminal(*session, size.Columns, size.Rows);
    first = false;
    std::string difference;
    EXPECT_TRUE(WaitUntil(
        *session,
        [&] {
          difference = DifferenceFrom(*session, image, size.Place, size.Columns, size.Rows);
          return difference.empty();
        },
        Wait))
        << name << ": " << difference << "\n"
        << ScreenText(*session);
  }
}

// LANG=C on a VT220 (no colours, 8-bit controls): the frames come from the
// terminal's line-drawing set and no byte of 80h or more is ever sent.
TEST(TerminalKinds, EightBitLocaleOnAVt220DrawsLinesWithItsAlternateCharacterSet) {
  SessionOptions options;
  options.Environment["LANG"] = "C";
  options.Environment["TERM"] = "vt220";
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "Information", Wait)) << ScreenText(*session);
  Settle(*session);
  const std::string& raw = RawOutput(*session);
  size_t high = 0;
  while (high < raw.size() && (raw[high] & 0x80) == 0) ++high;
  EXPECT_EQ(high, raw.size()) << "byte " << (high < raw.size() ? int(uint8_t(raw[high])) : 0) << " at "
                              << high;
  EXPECT_NE(raw.find("\x1b(0"), std::string::npos) << "the line-drawing set is switched on";
  EXPECT_EQ(CellAt(*session, 1, 1).Text, "┌");
  EXPECT_EQ(CellAt(*session, 2, 1).Text, "─");
  EXPECT_EQ(CellAt(*session, 80, 3).Text, "┘");
  EXPECT_EQ(CellAt(*session, 2, 5).Text, "▒") << "the desktop's shading";
  EXPECT_NE(RowText(*session, 2).find("Upload"), std::string::npos);
}

// Another program writes over the screen; Ctrl-L at each kind of wait
// brings back exactly what was there, and is no keystroke for the program.
TEST(TerminalKinds, CtrlLRestoresTheScreenAfterGarbage) {
  struct Case {
    const char* Keys;
    const char* Wait;
  } cases[] = {{"", "menu bar"},
               {"U", "pull-down box"},
               {"UZ", "file picker"},
               {"CU", "Uploads form"},
               {"SC", "DOS command window"}};
  Tree tree;
  for (const Case& c : cases) {
    SessionOptions options;
    options.Arguments = {c.Keys};
    options.WorkingDirectory = tree.Home.string();
    SessionHandle session = StartSession(options);
    ASSERT_TRUE(WaitForText(*session, "Information", Wait)) << c.Wait;
    Settle(*session);
    Cells before = CellsOf(*session, 80, 25);
    TerminalModes modes = ModesOf(*session);
    WriteFromElsewhere(*session,
                       "\x1b[2J\x1b[5;5H\x1b[41;33mBroadcast message from root\r\n\x1b[1mline noise ~~~");
    ASSERT_TRUE(WaitForText(*session, "Broadcast message", Wait)) << c.Wait;
    SendBytes(*session, "\x0c");
    std::string difference;
    EXPECT_TRUE(WaitUntil(
        *session,
        [&] {
          difference = DifferenceFrom(*session, before, Placement(), 80, 25);
          return difference.empty();
        },
        Wait))
        << c.Wait << ": " << difference << "\n"
        << ScreenText(*session);
    Settle(*session);
    EXPECT_EQ(DifferenceFrom(*session, before, Placement(), 80, 25), "")
        << c.Wait << ": Ctrl-L acted as a key";
    EXPECT_EQ(ModesOf(*session).CursorVisible, modes.CursorVisible) << c.Wait;
    if (modes.CursorVisible) {
      EXPECT_EQ(ModesOf(*session).CursorColumn, modes.CursorColumn) << c.Wait;
      EXPECT_EQ(ModesOf(*session).CursorRow, modes.CursorRow) << c.Wait;
    }
  }
}

// An arrow key whose ESC arrives apart from the rest: with ESCDELAY=300 an
// 80 ms gap keeps it an arrow (the picker's highlight moves); with the
// default 40 ms a long gap makes a lone Esc (the picker closes).
TEST(TerminalKinds, EscdelayKeepsASplitArrowKeyAnArrow) {
  struct Case {
    const char* Escdelay;  // nullptr: unset
    int GapMs;
    bool Arrow;
  } cases[] = {{"300", 80, true}, {nullptr, 300, false}};
  Tree tree;
  for (const Case& c : cases) {
    std::string name = c.Escdelay ? std::string("ESCDELAY=") + c.Escdelay : "ESCDELAY unset";
    SessionOptions options;
    options.Arguments = {"UZ"};
    options.WorkingDirectory = tree.Home.string();
    if (c.Escdelay) options.Environment["ESCDELAY"] = c.Escdelay;
    SessionHandle session = StartSession(options);
    ASSERT_TRUE(WaitForText(*session, "Last Tagged:", Wait)) << name;
    Settle(*session);
    SendBytes(*session, "\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(c.GapMs));
    SendBytes(*session, "[B");
    if (c.Arrow) {
      SendBytes(*session, " ");  // tags the entry the arrow moved to
      EXPECT_TRUE(WaitForText(*session, "1: a.bin", Wait)) << name << "\n" << ScreenText(*session);
    } else {
      EXPECT_TRUE(WaitForTextGone(*session, "Last Tagged:", Wait)) << name << "\n" << ScreenText(*session);
    }
  }
}

// A terminal without colours (NO_COLOR) with the monochrome answer set to
// "N": the colour set's red highlight bar is drawn in reverse video, the
// other items of the box are not.
TEST(TerminalKinds, WithoutColoursTheColourSetsHighlightStandsOut) {
  SessionOptions options;
  options.Arguments = {"CO"};  // Configure, Other
  options.Environment["NO_COLOR"] = "1";
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, "monochrome? [y/n]", Wait)) << ScreenText(*session);
  Settle(*session);
  SendKey(*session, TerminalKey::Down);
  SendKey(*session, TerminalKey::Down);
  SendBytes(*session, "N");
  SendKey(*session, TerminalKey::End);
  ASSERT_TRUE(WaitForText(*session, "Save configuration", Wait)) << ScreenText(*session);
  SendBytes(*session, "n");
  ASSERT_TRUE(WaitForTextGone(*session, "Save configuration", Wait)) << ScreenText(*session);
  SendBytes(*session, "u");
  ASSERT_TRUE(WaitForText(*session, "Ymodem", Wait)) << ScreenText(*session);
  Settle(*session);
  int zmodemRow = 0, ymodemRow = 0;
  for (int row = 1; row <= 25; ++row) {
    if (RowText(*session, row).find("Zmodem") != std::string::npos) zmodemRow = row;
    if (RowText(*session, row).find("Ymodem") != std::string::npos) ymodemRow = row;
  }
  ASSERT_GT(zmodemRow, 0);
  ASSERT_GT(ymodemRow, 0);
  int col = 1;
  while (CellAt(*session, col, zmodemRow).Text != "Z") ++col;
  EXPECT_TRUE(CellAt(*session, col, zmodemRow).Reverse) << "the highlighted item";
  EXPECT_FALSE(CellAt(*session, col, ymodemRow).Reverse) << "an item not highlighted";
  EXPECT_EQ(CellAt(*session, col, zmodemRow).Foreground, -1) << "no colours are sent";
}

}  // namespace
