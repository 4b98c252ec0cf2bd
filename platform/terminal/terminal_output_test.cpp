// The refresher's bytes fed to a real terminal emulator (libvterm): what the
// emulator then shows must equal the video memory, cell by cell.
#include "platform/terminal/terminal_output.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/terminal/ascii_glyphs.h"
#include "platform/terminal/code_page_437.h"
#include "platform/terminal/emulator_test_support.h"
#include "platform/terminal/terminal_check.h"
#include "tests/support/escaped.h"
#include "tests/support/shown_character.h"

namespace {

// The index of a screen cell, columns and rows from 1.
constexpr int CellIndex(int col, int row) { return (row - 1) * ScreenColumns + col - 1; }

constexpr int AnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string ColourText(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return "default";
  if (VTERM_COLOR_IS_INDEXED(&colour)) return std::to_string(colour.indexed.idx);
  return "rgb";
}

// -1 for the default colour, -2 for a colour given as RGB.
int ColourIndex(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
}

// What one cell must look like on the emulator for a video cell.
struct ExpectedCell {
  uint32_t Character;
  int Foreground;  // colour index, or -1 (default) on monochrome terminals
  int Background;
  bool Bold;
  bool Blink;
  bool Reverse;
};

ExpectedCell ExpectedOf(const TerminalCapabilities& caps, uint8_t character, uint8_t attribute) {
  int fore = attribute & 0x0F;
  int back = (attribute >> 4) & 7;
  ExpectedCell cell{ShownCharacterOf(caps, character), -1, -1, false, (attribute & 0x80) != 0, false};
  if (caps.Monochrome) {
    static constexpr int Light[16] = {0,  19,  100, 119, 51,  70,  100, 170,
                                      85, 104, 185, 214, 136, 155, 236, 255};
    cell.Reverse = back > 1 || Light[back] > Light[fore];  // only black and blue are no highlight
    cell.Bold = !cell.Reverse && fore > 8;
    if (fore == back) cell.Character = ' ';
    return cell;
  }
  bool sixteen = caps.Colours >= 16;
  cell.Foreground = AnsiOf[fore & 7] + (fore >= 8 && sixteen ? 8 : 0);
  cell.Background = AnsiOf[back];
  cell.Bold = fore >= 8 && !sixteen;
  return cell;
}

::testing::AssertionResult CellShows(const Emulator& emulator, int col, int row, const ExpectedCell& want) {
  VTermScreenCell cell = emulator.Cell(col, row);
  uint32_t shown = emulator.CharAt(col, row);
  if (shown != want.Character)
    return ::testing::AssertionFailure()
           << "character U+" << std::hex << shown << " instead of U+" << want.Character << std::dec;
  // A blank shows only its background (reversed, its foreground): how it
  // was written beyond that does not show.
  bool blank = want.Character == ' ';
  if (blank && !want.Reverse) {
    if (bool(cell.attrs.reverse)) return ::testing::AssertionFailure() << "reverse " << cell.attrs.reverse;
    if (ColourIndex(cell.bg) != want.Background)
      return ::testing::AssertionFailure()
             << "background " << ColourText(cell.bg) << " instead of " << want.Background;
    return ::testing::AssertionSuccess();
  }
  if (ColourIndex(cell.fg) != want.Foreground)
    return ::testing::AssertionFailure()
           << "foreground " << ColourText(cell.fg) << " instead of " << want.Foreground;
  if (ColourIndex(cell.bg) != want.Background)
    return ::testing::AssertionFailure()
           << "background " << ColourText(cell.bg) << " instead of " << want.Background;
  if (bool(cell.attrs.bold) != want.Bold) return ::testing::AssertionFailure() << "bold " << cell.attrs.bold;
  if (!blank && bool(cell.attrs.blink) != want.Blink)
    return ::testing::AssertionFailure() << "blink " << cell.attrs.blink;
  if (bool(cell.attrs.reverse) != want.Reverse)
    return ::testing::AssertionFailure() << "reverse " << cell.attrs.reverse;
  return ::testing::AssertionSuccess();
}

// Where an image of 80 x 25 stands on the emulator: at (left + 1, top + 1),
// image rows leftOut .. leftOut + leftOutRows - 1 (leftOut 0: none) not
// shown and the rows below them that many up.
struct Placement {
  int Left = 0, Top = 0, LeftOut = 0, LeftOutRows = 1;
  // The image row a terminal row shows; 0 for a margin row.
  int ImageRow(int row) const {
    int imageRow = row - Top;
    if (LeftOut != 0 && imageRow >= LeftOut) imageRow += LeftOutRows;
    return imageRow >= 1 && imageRow <= ScreenRows ? imageRow : 0;
  }
  bool LeftOutHolds(int imageRow) const {
    return LeftOut != 0 && imageRow >= LeftOut && imageRow < LeftOut + LeftOutRows;
  }
  int TerminalRow(int imageRow) const {
    return Top + imageRow - (LeftOut != 0 && imageRow >= LeftOut + LeftOutRows ? LeftOutRows : 0);
  }
};

// The emulator's cells at the placement equal the video memory, the rest
// of a bigger emulator is blank, and the cursor is where and as it should be.
// bottomRightLeftOut: the terminal's bottom-right cell is not compared (a
// terminal that may wrap at once there and cannot switch auto margins off).
::testing::AssertionResult EmulatorShows(const Emulator& emulator, const TerminalCapabilities& caps,
                                         const uint8_t* video, const CursorRecord& cursor,
                                         Placement place = Placement(), bool bottomRightLeftOut = false) {
  for (int row = 1; row <= emulator.Rows; ++row) {
    for (int col = 1; col <= emulator.Columns; ++col) {
      if (bottomRightLeftOut && row == emulator.Rows && col == emulator.Columns) continue;
      int imageCol = col - place.Left, imageRow = place.ImageRow(row);
      if (imageCol < 1 || imageCol > ScreenColumns || imageRow == 0) {
        uint32_t shown = emulator.CharAt(col, row);
        if (shown != ' ')
          return ::testing::AssertionFailure()
                 << "outside cell (" << col << "," << row << ") holds U+" << std::hex << shown;
        continue;
      }
      int at = CellIndex(imageCol, imageRow) * 2;
      ::testing::AssertionResult same =
          CellShows(emulator, col, row, ExpectedOf(caps, video[at], video[at + 1]));
      if (!same)
        return same << " at cell (" << imageCol << "," << imageRow << ") holding " << int(video[at])
                    << " in attribute " << int(video[at + 1]);
    }
  }
  CursorLook look = LookOfCursor(cursor);
  if (caps.HideCursor.empty()) return ::testing::AssertionSuccess();  // the cursor is beyond control
  if (emulator.CursorVisible != (look != CursorLook::Hidden))
    return ::testing::AssertionFailure() << "cursor visible " << emulator.CursorVisible;
  if (look == CursorLook::Hidden) return ::testing::AssertionSuccess();
  VTermPos position = emulator.Cursor();
  if (place.LeftOutHolds(cursor.Row)) return ::testing::AssertionSuccess();  // a row not shown
  if (position.col != place.Left + cursor.Col - 1 || position.row != place.TerminalRow(cursor.Row) - 1) {
    return ::testing::AssertionFailure() << "cursor at (" << position.col + 1 << "," << position.row + 1
                                         << ") wanted (" << int(cursor.Col) << "," << int(cursor.Row) << ")";
  }
  if (caps.UnderlineCursor.find(" q") != std::string::npos) {
    int shape = look == CursorLook::Block ? VTERM_PROP_CURSORSHAPE_BLOCK : VTERM_PROP_CURSORSHAPE_UNDERLINE;
    if (emulator.CursorShape != shape)
      return ::testing::AssertionFailure() << "cursor shape " << emulator.CursorShape;
  }
  return ::testing::AssertionSuccess();
}

// The length of a combined "ESC [ p;p;... m" at `at` whose parameters are
// all the record's own (0 for the reset); 0 when there is none.
size_t CombinedSgrLength(const std::string& bytes, size_t at, const TerminalCapabilities& caps) {
  if (!caps.CombinedAttributes || bytes.compare(at, 2, "\x1b[") != 0) return 0;
  size_t end = bytes.find('m', at + 2);
  if (end == std::string::npos) return 0;
  std::unordered_set<std::string> parameters = {"0", caps.BoldParameter, caps.BlinkParameter,
                                                caps.ReverseParameter};
  for (const std::string& text : caps.ForegroundParameter) parameters.insert(text);
  for (const std::string& text : caps.BackgroundParameter) parameters.insert(text);
  std::string list = bytes.substr(at + 2, end - at - 2);
  if (list.empty()) return end - at + 1;
  size_t from = 0;
  for (;;) {
    size_t semicolon = list.find(';', from);
    std::string parameter =
        list.substr(from, semicolon == std::string::npos ? std::string::npos : semicolon - from);
    if (parameter.empty() || parameters.count(parameter) == 0) return 0;
    if (semicolon == std::string::npos) return end - at + 1;
    from = semicolon + 1;
  }
}

// Numbers written in decimal at `at`; their length, 0 when none.
size_t DigitsAt(const std::string& bytes, size_t at) {
  size_t length = 0;
  while (at + length < bytes.size() && bytes[at + length] >= '0' && bytes[at + length] <= '9') ++length;
  return length;
}

// The length of a numbered capability (a repeat, a scroll region, margins,
// a scroll) at `at`; 0 when none is there.
size_t NumberedLength(const std::string& bytes, size_t at, const TerminalCapabilities& caps,
                      bool addressing) {
  struct Form {
    const NumberedCapability* capability;
    bool two;
  } forms[] = {{&caps.RepeatLast, false},
               {&caps.ScrollRows, true},
               {&caps.ColumnMargins, true},
               {&caps.ScrollUpBy, false},
               {&caps.ScrollDownBy, false}};
  for (const Form& form : forms) {
    const NumberedCapability& c = *form.capability;
    if (!c.Present || (!addressing && &c != &caps.RepeatLast)) continue;
    size_t length = 0;
    auto take = [&](const std::string& text) {
      if (bytes.compare(at + length, text.size(), text) != 0) return false;
      length += text.size();
      return true;
    };
    auto number = [&]() {
      size_t digits = DigitsAt(bytes, at + length);
      length += digits;
      return digits > 0;
    };
    if (take(c.Before) && number() && (!form.two || (take(c.Between) && number())) && take(c.After))
      return length;
  }
  return 0;
}

// Every control byte of the output belongs to one of the capability
// strings: no cell content goes out raw. Without addressing, only carriage
// return and column moves are allowed to move the cursor.
::testing::AssertionResult OnlyCapabilityControls(const std::string& bytes, const TerminalCapabilities& caps,
                                                  bool addressing = true,
                                                  const ImagePlacement* place = nullptr) {
  std::vector<const std::string*> known = {&caps.CarriageReturn,
                                           &caps.ResetAttributes,
                                           &caps.Bold,
                                           &caps.Blink,
                                           &caps.Reverse,
                                           &caps.HideCursor,
                                           &caps.ShowCursor,
                                           &caps.UnderlineCursor,
                                           &caps.BlockCursor,
                                           &caps.Clear,
                                           &caps.AutoMarginsOff,
                                           &caps.AutoMarginsOn,
                                           &caps.EnterAlternateCharset,
                                           &caps.LeaveAlternateCharset,
                                           &caps.EnableAlternateCharset};
  if (place != nullptr && place->OwnMoves) {
    for (const std::string& text : place->MoveTo) known.push_back(&text);
    for (const std::string& text : place->ColumnTo) known.push_back(&text);
  }
  known.insert(known.end(),
               {&caps.ResetExtra, &caps.ColumnMarginsOff, &caps.ScrollUp, &caps.ScrollDown, &caps.LineDown});
  for (const std::string& text : caps.Foreground) known.push_back(&text);
  for (const std::string& text : caps.Background) known.push_back(&text);
  for (const std::string& text : caps.ColumnTo) known.push_back(&text);
  for (const std::string& text : caps.RightBy) known.push_back(&text);
  if (addressing) {
    for (const auto& row : caps.MoveTo) {
      for (const std::string& text : row) known.push_back(&text);
    }
  }
  std::unordered_set<std::string_view> strings;
  size_t longestKnown = 0;
  for (const std::string* text : known) {
    if (!text->empty()) strings.insert(*text);
    longestKnown = std::max(longestKnown, text->size());
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= 0x20 && byte != 0x7F) continue;
    if (size_t combined = CombinedSgrLength(bytes, at, caps); combined > 0) {
      at += combined - 1;
      continue;
    }
    if (size_t numbered = NumberedLength(bytes, at, caps, addressing); numbered > 0) {
      at += numbered - 1;
      continue;
    }
    size_t length = std::min(longestKnown, bytes.size() - at);
    while (length > 0 && strings.count(std::string_view(bytes).substr(at, length)) == 0) --length;
    if (length == 0) {
      return ::testing::AssertionFailure()
             << "raw control byte at " << at << " in " << Escaped(bytes.substr(at > 20 ? at - 20 : 0, 60));
    }
    at += length - 1;
  }
  return ::testing::AssertionSuccess();
}

// The record of term as the program has it on a terminal that answers the
// start-up check as libvterm does (repeats, a held wrap, margins).
TerminalCapabilities CapabilitiesOf(const char* term) {
  TerminalCapabilities caps;
  std::string error;
  EXPECT_TRUE(LoadTerminalCapabilities(term, caps, error)) << term << ": " << error;
  Emulator checked(25, 80);
  CheckOn(checked, caps);
  return caps;
}

// One terminal, the video memory and what the refresher believes is shown.
class RefresherTest : public ::testing::Test {
 public:
  void SetUp() override {
    unsetenv("NO_COLOR");
    caps = CapabilitiesOf("xterm-256color");
    for (int i = 0; i < ScreenCells; ++i) {
      video[i * 2] = ' ';
      video[i * 2 + 1] = 0x07;
    }
  }
  void Put(int col, int row, std::string_view text, uint8_t attribute) {
    for (char character : text) {
      int at = CellIndex(col, row) * 2;
      video[at] = static_cast<uint8_t>(character);
      video[at + 1] = attribute;
      ++col;
    }
  }
  std::string Flush(Emulator& emulator, bool full = false, const std::vector<BlockMove>& moves = {}) {
    std::string bytes = FlushScreenChanges(caps, video, cursor, full, shown, moves);
    emulator.Feed(bytes);
    return bytes;
  }

  TerminalCapabilities caps;
  uint8_t video[ScreenCells * 2];
  CursorRecord cursor{1, 1, 6, 7};
  TerminalShows shown;
};

const CursorRecord HiddenCursor{1, 1, 0x0F, 0};

// One combined attribute sequence.
std::string Sgr(std::initializer_list<std::string> parameters) {
  std::string list;
  for (const std::string& parameter : parameters) list += (list.empty() ? "" : ";") + parameter;
  return "\x1b[" + list + "m";
}

TEST_F(RefresherTest, FirstFlushPaintsAllAndASecondWritesNothing) {
  Emulator emulator(25, 80);
  Put(1, 1, "Porthaul", 0x1F);
  cursor = {9, 1, 6, 7};
  Flush(emulator);
  EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor));
  EXPECT_EQ("", Escaped(FlushScreenChanges(caps, video, cursor, false, shown)));
}

TEST_F(RefresherTest, ChangedCellsNeedOneMoveAndNoRepeatedColours) {
  Emulator emulator(25, 80);
  cursor = HiddenCursor;
  Flush(emulator);
  struct Case {
    const char* name;
    std::function<void(RefresherTest&)> change;
    std::function<std::string(const TerminalCapabilities&)> bytes;
  } cases[] = {
      {"one cell, same attribute", [](RefresherTest& t) { t.Put(10, 5, "X", 0x07); },
       [](const TerminalCapabilities& c) { return c.MoveTo[4][9] + "X"; }},
      {"a run", [](RefresherTest& t) { t.Put(10, 6, "Transfer", 0x07); },
       [](const TerminalCapabilities& c) { return c.MoveTo[5][9] + "Transfer"; }},
      {"a new attribute only once", [](RefresherTest& t) { t.Put(10, 7, "ab", 0x1F); },
       [](const TerminalCapabilities& c) {
         return c.MoveTo[6][9] + Sgr({c.ForegroundParameter[15], c.BackgroundParameter[1]}) + "ab";
       }},
      {"only the colour that changes",
       [](RefresherTest& t) {
         t.Put(10, 8, "a", 0x1F);
         t.Put(11, 8, "b", 0x1E);
       },
       [](const TerminalCapabilities& c) { return c.MoveTo[7][9] + "a" + c.Foreground[14] + "b"; }},
      {"one unchanged cell rewritten instead of a move",
       [](RefresherTest& t) {
         t.Put(10, 9, "A", 0x07);
         t.Put(12, 9, "B", 0x07);
       },
       [](const TerminalCapabilities& c) {
         return c.MoveTo[8][9] + Sgr({c.ForegroundParameter[7], c.BackgroundParameter[0]}) + "A B";
       }},
      {"blink on and off",
       [](RefresherTest& t) {
         t.Put(1, 10, "A", 0x87);
         t.Put(2, 10, "B", 0x07);
       },
       [](const TerminalCapabilities& c) {
         return c.MoveTo[9][0] + c.Blink + "A" +
                Sgr({"0", c.ForegroundParameter[7], c.BackgroundParameter[0]}) + "B";
       }},
      // A blank shows only its background: the pen in use serves.
      {"a blank on the pen's background keeps the pen",
       [](RefresherTest& t) {
         t.Put(10, 11, "a", 0x1E);
         t.Put(11, 11, " ", 0x10);
         t.Put(12, 11, "c", 0x1E);
       },
       [](const TerminalCapabilities& c) {
         return c.MoveTo[10][9] + Sgr({c.ForegroundParameter[14], c.BackgroundParameter[1]}) + "a c";
       }},
      {"a blank on another background changes it", [](RefresherTest& t) { t.Put(10, 12, " ", 0x47); },
       [](const TerminalCapabilities& c) {
         return c.MoveTo[11][9] + Sgr({c.ForegroundParameter[7], c.BackgroundParameter[4]}) + " ";
       }},
      {"a blank that would look the same is not written", [](RefresherTest& t) { t.Put(11, 11, " ", 0x1F); },
       [](const TerminalCapabilities&) { return std::string(); }},
  };
  for (const Case& c : cases) {
    c.change(*this);
    std::string bytes = Flush(emulator);
    // Each case starts with the pen that the case before it left.
    EXPECT_EQ(Escaped(c.bytes(caps)), Escaped(bytes)) << c.name;
    EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor)) << c.name;
  }
}

TEST_F(RefresherTest, DistantChangesInARowUseTheShortestMove) {
  Emulator emulator(25, 80);
  cursor = HiddenCursor;
  Flush(emulator);
  Put(10, 5, "A", 0x07);
  Put(60, 5, "B", 0x07);
  std::string bytes = Flush(emulator);
  EXPECT_EQ(caps.MoveTo[4][9].size() + 1 + std::string("\x1b[49C").size() + 1, bytes.size())
      << Escaped(bytes);
  EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor));
}

TEST_F(RefresherTest, BrightWhiteOnBlueIsNotRed) {
  Put(1, 1, "Hi", 0x1F);
  for (const char* term : {"xterm-256color", "linux", "screen"}) {
    caps = CapabilitiesOf(term);
    shown = TerminalShows();
    Emulator emulator(25, 80);
    Flush(emulator);
    VTermScreenCell cell = emulator.Cell(1, 1);
    EXPECT_EQ(caps.Colours >= 16 ? "15" : "7", ColourText(cell.fg)) << term;
    EXPECT_EQ("4", ColourText(cell.bg)) << term;
    EXPECT_EQ(caps.Colours < 16, bool(cell.attrs.bold)) << term;
    EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor)) << term;
  }
}

TEST_F(RefresherTest, ControlCodesAndEscapeComeOutAsGlyphs) {
  Emulator emulator(25, 80);
  for (int code = 0; code < 256; ++code) {
    video[code * 2] = static_cast<uint8_t>(code);
  }
  Put(1, 10, "\x1b[2J\x1b]0;x\x07\r\n\x9b", 0x4E);
  std::string bytes = Flush(emulator);
  EXPECT_TRUE(OnlyCapabilityControls(bytes, caps));
  EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor));
  EXPECT_EQ(0x2190u, emulator.CharAt(1, 10));  // ESC shows as its arrow
}

TEST_F(RefresherTest, BottomRightCellDoesNotScroll) {
  Emulator emulator(25, 80);
  Put(1, 1, "top line", 0x07);
  Flush(emulator);
  Put(80, 25, "\xDB", 0x4F);
  Put(80, 24, "\xDB", 0x4F);
  cursor = {80, 25, 0, 7};
  Flush(emulator);
  EXPECT_EQ(0, emulator.LinesScrolledOff);
  EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor));
}

TEST_F(RefresherTest, BottomRightCellOnATerminalThatWrapsAtOnce) {
  caps.WrapProven = false;
  cursor = HiddenCursor;
  Emulator emulator(25, 80);
  Flush(emulator);
  Put(80, 24, "a", 0x07);
  Put(80, 25, "b", 0x07);
  EXPECT_EQ(Escaped(caps.MoveTo[23][79] + "a" + caps.MoveTo[24][79] + caps.AutoMarginsOff + "b" +
                    caps.AutoMarginsOn),
            Escaped(Flush(emulator)));
  caps.AutoMarginsOff.clear();
  Put(80, 25, "c", 0x07);
  EXPECT_EQ("", Escaped(Flush(emulator))) << "without a way to stop the wrap the cell is left out";
}

TEST_F(RefresherTest, CursorLooks) {
  Emulator emulator(25, 80);
  struct Case {
    CursorRecord cursor;
    const char* name;
  } cases[] = {{{5, 3, 6, 7}, "underline"},      {{6, 3, 0, 7}, "block"},
               {{7, 3, 0x0F, 0}, "hidden"},      {{8, 4, 6, 7}, "underline again"},
               {{80, 25, 6, 7}, "bottom right"}, {{1, 1, 0, 7}, "block at home"}};
  for (const Case& c : cases) {
    cursor = c.cursor;
    Flush(emulator);
    EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor)) << c.name;
    EXPECT_TRUE(emulator.CursorBlinks) << c.name;
  }
}

TEST_F(RefresherTest, FullRepaintAfterTheScreenWasGarbled) {
  for (const char* term : {"xterm-256color", "linux", "screen", "vt100"}) {
    caps = CapabilitiesOf(term);
    shown = TerminalShows();
    PlaceImageTopLeft(caps, 100, 30, shown);  // the terminal's size, as the session tells it
    Emulator emulator(30, 100);
    Put(1, 1, "\xC9\xCD\xCD\xBB", 0x1E);
    Put(30, 12, "Downloading", 0x70);
    Put(76, 25, "12:07", 0xCF);
    cursor = {31, 12, 6, 7};
    Flush(emulator);
    emulator.Feed("\x1b[41;33;7mgarbage\x1b[3;40Hmore\x1b[30;100Hz\x1b[10;10H\x1b[?25l$ ls\r\nfile");
    Flush(emulator, true);
    EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor)) << term;
    EXPECT_EQ(0, emulator.LinesScrolledOff) << term;
  }
}

TEST_F(RefresherTest, MonochromeTerminalsUseReverseAndBold) {
  setenv("NO_COLOR", "1", 1);
  caps = CapabilitiesOf("xterm-256color");
  unsetenv("NO_COLOR");
  EXPECT_TRUE(caps.Monochrome);
  Emulator emulator(25, 80);
  Put(1, 1, "normal", 0x07);
  Put(1, 2, "bar", 0x70);
  Put(1, 3, "title", 0x1F);
  Put(1, 4, "hidden", 0x77);
  Put(1, 5, "shadow", 0x08);
  Put(1, 6, "\x10Zmodem\x11", 0x4F);  // the colour set's highlight: white on red
  Put(1, 7, " Ymodem ", 0x1F);        // ... and the item under it: white on blue
  Flush(emulator);
  EXPECT_TRUE(emulator.Cell(1, 2).attrs.reverse);
  EXPECT_TRUE(emulator.Cell(1, 3).attrs.bold);
  EXPECT_TRUE(emulator.Cell(2, 6).attrs.reverse) << "a highlight stands out without colours";
  EXPECT_FALSE(emulator.Cell(2, 7).attrs.reverse);
  EXPECT_EQ(uint32_t(' '), emulator.CharAt(1, 4));
  EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor));
}

// Moves a block of the video memory up or down within its columns.
BlockMove MoveVideoBlock(uint8_t* video, int left, int top, int right, int bottom, int toTop) {
  int width = (right - left + 1) * 2;
  std::vector<uint8_t> block;
  for (int row = top; row <= bottom; ++row) {
    const uint8_t* from = video + CellIndex(left, row) * 2;
    block.insert(block.end(), from, from + width);
  }
  for (int row = 0; row <= bottom - top; ++row)
    std::memcpy(video + CellIndex(left, toTop + row) * 2, block.data() + row * width, width);
  return BlockMove{left, top, right, bottom, toTop};
}

// What a series of random rounds sent.
struct RoundsSent {
  int Repeats = 0;
  int MarginScrolls = 0;
  int Scrolls = 0;
  bool LineDrawing = false;
};

// Random rectangles, characters (control codes, ESC, FFh among them),
// attributes and cursors, round after round, with blocks moved up and down
// (told to the refresher, which scrolls them where the terminal can),
// flushed to the emulator, whose place for the image shown.Place says:
// the emulator always equals the video memory, nothing raw goes out,
// nothing scrolls off, and in an 8-bit locale no byte of 80h or more is
// sent. False (the failure recorded) at the first round that fails.
bool RandomRounds(RefresherTest& t, Emulator& emulator, const std::string& name, std::mt19937& random,
                  RoundsSent& sent, int rounds = 150) {
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  Placement place{t.shown.Place.Left, t.shown.Place.Top, t.shown.Place.LeftOutRow, t.shown.Place.LeftOutRows};
  for (int round = 0; round < rounds; ++round) {
    std::vector<BlockMove> moves;
    for (int blocks = pick(0, 2) == 0 ? pick(1, 2) : 0; blocks > 0; --blocks) {
      bool wide = pick(0, 2) == 0;
      int left = wide ? 1 : pick(1, 60), right = wide ? 80 : pick(left, 80);
      int top = pick(1, 24), bottom = pick(top + 1, 25);
      int by = pick(1, 3) * (pick(0, 1) ? 1 : -1);
      int toTop = std::clamp(top + by, 1, 25 - (bottom - top));
      if (toTop != top) moves.push_back(MoveVideoBlock(t.video, left, top, right, bottom, toTop));
    }
    for (int changes = pick(0, 4); changes > 0; --changes) {
      int left = pick(1, 80), top = pick(1, 25);
      int right = pick(left, std::min(80, left + pick(0, 30))),
          bottom = pick(top, std::min(25, top + pick(0, 6)));
      int character = pick(0, 255), attribute = pick(0, 255);
      bool sameCharacter = pick(0, 1) == 0;
      for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) {
          int at = CellIndex(col, row) * 2;
          t.video[at] = static_cast<uint8_t>(sameCharacter ? character : pick(0, 255));
          t.video[at + 1] = static_cast<uint8_t>(attribute);
        }
      }
    }
    t.cursor = {uint8_t(pick(1, 80)), uint8_t(pick(1, 25)), uint8_t(pick(0, 1) ? 6 : pick(0, 15)), 7};
    bool full = pick(0, 30) == 0;
    if (full) emulator.Feed("\x1b[0;1;5;7;35;42m\x1b[2J\x1b[12;40Hnoise\x1b[?25l");
    if (full && !t.caps.Utf8) emulator.Feed("\x1b(0");  // garbage left line drawing on
    std::string bytes = t.Flush(emulator, full, moves);
    std::string where = name + " round " + std::to_string(round) + ": " + Escaped(bytes).substr(0, 600);
    auto fail = [&where](const std::string& what) {
      ADD_FAILURE() << what << "\n" << where;
      return false;
    };
    ::testing::AssertionResult controls = OnlyCapabilityControls(bytes, t.caps, true, &t.shown.Place);
    if (!controls) return fail(controls.message());
    bool bottomRightLeftOut = !t.caps.WrapProven && t.caps.AutoMarginsOff.empty();
    ::testing::AssertionResult same =
        EmulatorShows(emulator, t.caps, t.video, t.cursor, place, bottomRightLeftOut);
    if (!same) return fail(same.message());
    if (emulator.LinesScrolledOff != 0) return fail("lines scrolled off");
    if (std::regex_search(bytes, std::regex("\x1b\\[[0-9]+b"))) ++sent.Repeats;
    if (bytes.find("\x1b[?69h") != std::string::npos) ++sent.MarginScrolls;
    if (t.caps.ScrollRows.Present &&
        bytes.find(t.caps.ScrollRows.With(1, t.shown.Place.Rows)) != std::string::npos)
      ++sent.Scrolls;
    if (!t.caps.Utf8) {
      auto high = std::find_if(bytes.begin(), bytes.end(), [](char byte) { return (byte & 0x80) != 0; });
      if (high != bytes.end()) return fail("byte " + Escaped(std::string(1, *high)));
      sent.LineDrawing = sent.LineDrawing || bytes.find(t.caps.EnterAlternateCharset) != std::string::npos;
    }
  }
  return true;
}

// The rounds on terminals of 80 x 24 (row 23 left out), 80 x 23 (rows 22
// and 23 left out), 80 x 25 and larger (the image centred), in UTF-8 and in
// an 8-bit locale with and without line drawing, with and without repeats,
// margins and scroll regions.
TEST_F(RefresherTest, RandomChangesOverManyRounds) {
  struct Terminal {
    const char* term;
    bool noColour;
    int rows;
    int columns;
    bool utf8 = true;
    bool lineDrawing = true;
    bool noRepeat = false;
  } terminals[] = {{"xterm-256color", false, 25, 80},
                   {"xterm-256color", false, 30, 100},
                   {"linux", false, 25, 80},
                   {"screen", false, 25, 80},
                   {"vt100", false, 25, 80},
                   {"xterm-256color", true, 25, 80},
                   {"xterm-256color", false, 24, 80},
                   {"xterm-256color", false, 40, 120},
                   {"vt220", false, 24, 80, false},
                   {"xterm", false, 25, 80, false},
                   {"screen", false, 40, 120, false},
                   {"vt100", false, 25, 80, false, false},
                   {"xterm-256color", false, 25, 80, true, true, true},
                   {"tmux-256color", false, 25, 80},
                   {"vt220", false, 25, 80},
                   {"xterm-256color", false, 30, 100, false},
                   {"xterm-256color", false, 23, 80},
                   {"vt220", false, 23, 80, false},
                   {"tmux-256color", false, 23, 80}};
  std::mt19937 random(20240611);
  for (const Terminal& terminal : terminals) {
    std::string name = std::string(terminal.term) + " " + std::to_string(terminal.columns) + "x" +
                       std::to_string(terminal.rows) + (terminal.utf8 ? "" : " 8-bit") +
                       (terminal.lineDrawing ? "" : " no line drawing");
    if (terminal.noColour) setenv("NO_COLOR", "1", 1);
    caps = CapabilitiesOf(terminal.term);
    unsetenv("NO_COLOR");
    caps.Utf8 = terminal.utf8;
    if (!terminal.lineDrawing)
      std::fill(std::begin(caps.AlternateCharacters), std::end(caps.AlternateCharacters), 0);
    shown = TerminalShows();
    PlaceImageCentred(caps, terminal.columns, terminal.rows, shown);
    Emulator emulator(terminal.rows, terminal.columns, terminal.utf8);
    if (terminal.noRepeat) caps.RepeatLast = NumberedCapability();
    RoundsSent sent;
    if (!RandomRounds(*this, emulator, name, random, sent)) return;
    if (!terminal.utf8) {
      EXPECT_EQ(terminal.lineDrawing, sent.LineDrawing) << name;
    }
    bool xterm = std::string(terminal.term) == "xterm-256color" && !terminal.noColour && terminal.utf8;
    if (xterm && terminal.rows >= 25) {
      EXPECT_GT(sent.MarginScrolls, 0) << name;
    }
    if (xterm && !terminal.noRepeat) {
      EXPECT_GT(sent.Repeats, 0) << name;
    }
    if (terminal.noRepeat) {
      EXPECT_EQ(0, sent.Repeats) << name;
    }
  }
}

// Every combination of margins and wrap shown at start-up or not, on
// terminals whose margins are off where they were not shown and whose
// auto-wrap is off (DECAWM reset, never set again): the rounds hold, no
// margins go out unless shown, a block narrower than the terminal is only
// scrolled with them, and the bottom-right cell is written with auto
// margins off around it unless the wrap was shown. ansi has a repeat, no
// held wrap and no way to switch auto margins off.
TEST_F(RefresherTest, RandomChangesWithMarginsAndWrapProvenOrNot) {
  struct Terminal {
    const char* term;
    int rows;
    int columns;
  } terminals[] = {
      {"xterm-256color", 25, 80}, {"xterm-256color", 30, 100}, {"xterm-256color", 24, 80}, {"ansi", 25, 80}};
  std::mt19937 random(20240612);
  for (const Terminal& terminal : terminals) {
    for (bool margins : {false, true}) {
      for (bool wrap : {false, true}) {
        std::string name = std::string(terminal.term) + " " + std::to_string(terminal.columns) + "x" +
                           std::to_string(terminal.rows) + (margins ? " margins" : " no margins") +
                           (wrap ? " wrap shown" : " wrap not shown");
        caps = CapabilitiesOf(terminal.term);
        caps.MarginsProven = margins;
        caps.WrapProven = wrap;
        shown = TerminalShows();
        PlaceImageCentred(caps, terminal.columns, terminal.rows, shown);
        Emulator emulator(terminal.rows, terminal.columns);
        emulator.MarginsOff = !margins;
        emulator.SwitchWrapOff();
        RoundsSent sent;
        if (!RandomRounds(*this, emulator, name, random, sent)) return;
        bool smglr = caps.ColumnMargins.Present;
        if (!margins || !smglr) {
          EXPECT_EQ(0, sent.MarginScrolls) << name;
        }
        if (margins && smglr && terminal.rows >= 25) {
          EXPECT_GT(sent.MarginScrolls, 0) << name;
        }
        if (caps.ScrollRows.Present && terminal.columns == 80 && terminal.rows >= 25) {
          EXPECT_GT(sent.Scrolls, 0) << name << ": full-width blocks scroll all the same";
        }
      }
    }
  }
}

TEST_F(RefresherTest, RunsOfOneCellGoOutAsACharacterAndARepeat) {
  cursor = HiddenCursor;
  for (bool repeats : {true, false}) {
    caps = CapabilitiesOf("xterm-256color");
    if (!repeats) caps.RepeatLast = NumberedCapability();
    shown = TerminalShows();
    Emulator emulator(25, 80);
    Put(1, 3, std::string(80, ' '), 0x07);
    Flush(emulator);
    Put(5, 3, std::string(60, '\xB0'), 0x17);
    std::string run = repeats ? "\u2591" + caps.RepeatLast.With(59) : [] {
      std::string glyphs;
      for (int i = 0; i < 60; ++i) glyphs += "\u2591";
      return glyphs;
    }();
    EXPECT_EQ(Escaped(caps.MoveTo[2][4] + Sgr({caps.BackgroundParameter[1]}) + run),
              Escaped(Flush(emulator)));
    EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor)) << repeats;
  }
}

// The first frame: one reset; a row goes on from the row above by the
// terminal's wrap (where the check showed it carries on and the image spans
// the terminal) or by a line feed, only where every glyph written on the
// row above has its width proven; else from its own absolute move, so that
// a character the terminal draws in another width disturbs only its row.
// A row of the desktop's shading costs a glyph and a repeat.
TEST_F(RefresherTest, FullRepaintGoesOnFromWholeRowsOnly) {
  cursor = HiddenCursor;
  const TerminalCapabilities checked = caps;
  struct Case {
    const char* name;
    int columns;
    bool carries;       // the wrap carries on
    bool widths;        // the frame glyphs' widths proven
    int unproven;       // a row with a glyph of unproven width (0 none)
    const char* start;  // how rows start: "wrap", "feed" or "move"
    size_t most;        // bytes at most
  } cases[] = {
      {"all proven", 80, true, true, 0, "wrap", 330},
      {"a wider terminal", 100, true, true, 0, "feed", 390},
      {"the wrap not carried on", 80, false, true, 0, "feed", 390},
      {"widths not proven", 80, true, false, 0, "move", 490},
      {"a heart on row 10", 80, true, true, 10, "wrap", 340},
  };
  for (const Case& c : cases) {
    for (int row = 1; row <= 25; ++row) Put(1, row, std::string(80, '\xB0'), 0x17);
    Put(1, 1, " Porthaul \xDB\xCD\xBA", 0x70);
    Put(1, 25, " F1 Help ", 0x70);
    if (c.unproven != 0) Put(40, c.unproven, "\x03", 0x17);
    caps = checked;
    caps.WrapCarriesOn = c.carries;
    if (!c.widths) {
      for (int code = 128; code < 256; ++code) caps.NarrowProven[code] = false;
    }
    shown = TerminalShows();
    PlaceImageTopLeft(caps, c.columns, 25, shown);
    Emulator emulator(25, c.columns);
    std::string bytes = Flush(emulator, true);
    EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor)) << c.name;
    EXPECT_EQ(0, emulator.LinesScrolledOff) << c.name;
    size_t resets = 0;
    for (size_t at = bytes.find(caps.ResetAttributes); at != std::string::npos;
         at = bytes.find(caps.ResetAttributes, at + 1))
      ++resets;
    EXPECT_EQ(1u, resets) << c.name << ": " << Escaped(bytes);
    std::string feed = caps.CarriageReturn + caps.LineDown;
    for (int row = 2; row <= 25; ++row) {
      bool afterUnproven = c.unproven != 0 && row == c.unproven + 1;
      std::string start = afterUnproven ? "move" : c.start;
      bool moved = bytes.find(MoveToImageCell(caps, shown.Place, 1, row)) != std::string::npos;
      EXPECT_EQ(start == "move", moved) << c.name << " row " << row << ": " << Escaped(bytes);
    }
    EXPECT_EQ(std::string(c.start) == "feed", bytes.find(feed) != std::string::npos)
        << c.name << ": " << Escaped(bytes);
    EXPECT_LE(bytes.size(), c.most) << c.name << ": " << Escaped(bytes);
  }
}

// The picker's list moves up a row inside its window: the terminal scrolls
// the rectangle where it has margins, full-width blocks need none, a hint
// that saves nothing is not sent, and the screen is right every time.
TEST_F(RefresherTest, ABlockMoveScrollsInsideItsRectangle) {
  cursor = HiddenCursor;
  struct Case {
    const char* term;
    int left;
    int right;
    bool overwritten;
    bool scrolls;
  } cases[] = {{"xterm-256color", 31, 74, false, true},
               {"tmux-256color", 31, 74, false, false},
               {"tmux-256color", 1, 80, false, true},
               {"vt220", 1, 80, false, true},
               {"xterm-256color", 31, 74, true, false}};
  for (const Case& c : cases) {
    caps = CapabilitiesOf(c.term);
    shown = TerminalShows();
    Emulator emulator(25, 80);
    for (int row = 1; row <= 25; ++row) Put(1, row, std::string(80, '\xB0'), 0x17);
    for (int row = 7; row <= 19; ++row)
      for (int col = c.left; col <= c.right; ++col)
        Put(col, row, std::string(1, char('A' + (row * 7 + col * 3) % 26)), 0x1E);
    Flush(emulator);
    std::vector<BlockMove> moves = {MoveVideoBlock(video, c.left, 8, c.right, 19, 7)};
    Put(c.left, 19, "the new entry", 0x70);
    if (c.overwritten)
      for (int row = 7; row <= 19; ++row)
        Put(c.left, row, std::string(c.right - c.left + 1, char('a' + row)), 0x1E);
    std::string bytes = Flush(emulator, false, moves);
    EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor)) << c.term << " " << c.left;
    EXPECT_TRUE(OnlyCapabilityControls(bytes, caps)) << c.term;
    std::string region = caps.ScrollRows.With(7, 19);
    EXPECT_EQ(c.scrolls, bytes.find(region) != std::string::npos)
        << c.term << " " << c.left << ": " << Escaped(bytes);
    if (c.scrolls) {
      EXPECT_NE(std::string::npos, bytes.find(caps.ScrollRows.With(1, 25)))
          << c.term << ": the region is reset";
      EXPECT_LE(bytes.size(), 180u) << c.term << ": " << Escaped(bytes);
    }
    if (c.scrolls && c.left != 1) {
      EXPECT_NE(std::string::npos, bytes.find(caps.ColumnMargins.With(c.left, c.right))) << Escaped(bytes);
      EXPECT_NE(std::string::npos, bytes.find(caps.ColumnMarginsOff)) << "the margins are reset";
    }
  }
}

// Without moves within a row or a scroll region (the start-up check did
// not show them) the refresher still draws right, by moves to the cell.
TEST_F(RefresherTest, WithoutMovesWithinARowOrARegionTheScreenIsStillRight) {
  std::string error;
  ASSERT_TRUE(LoadTerminalCapabilities("xterm-256color", caps, error)) << error;
  TerminalCheck check = TerminalCheckOf(caps, 80, 25);
  TakeCheckAnswers(check, {{11, 2}, {80, 3}, {5, 4}, {5, 4}, {1, 4}, {1, 4}}, caps);
  shown = TerminalShows();
  RoundsSent sent;
  Emulator emulator(25, 80);
  std::mt19937 random(7);
  RandomRounds(*this, emulator, "no region, no moves within a row", random, sent, 60);
  EXPECT_EQ(0, sent.Scrolls);
}

// Where the bottom-right cell's wrap may scroll (the wrap not shown at
// start-up), a run of one cell along the bottom row is repeated only up to
// the column before it: ansi, with a repeat and no way to switch auto
// margins off, leaves the cell alone; xterm writes it with auto margins off.
TEST_F(RefresherTest, ARepeatStopsBeforeTheCellWhoseWrapMayScroll) {
  cursor = HiddenCursor;
  for (const char* term : {"ansi", "xterm-256color"}) {
    caps = CapabilitiesOf(term);
    ASSERT_TRUE(caps.RepeatLast.Present) << term;
    caps.WrapProven = false;  // the check found the cursor on the next row: a wrap at once
    shown = TerminalShows();
    Emulator emulator(25, 80);
    for (int row = 1; row <= 25; ++row) Put(1, row, std::string(80, ' '), 0x07);
    Flush(emulator);
    emulator.Feed("\x1b[25;80HQ");  // what the terminal shows there, untouched by a left-out cell
    Put(1, 25, std::string(80, 'x'), 0x07);
    std::string bytes = Flush(emulator);
    EXPECT_TRUE(std::regex_search(bytes, std::regex("x\x1b\\[[0-9]+b")))
        << term << ": a repeat: " << Escaped(bytes);
    EXPECT_EQ(std::string::npos, bytes.find("x" + caps.RepeatLast.With(79)))
        << term << ": " << Escaped(bytes);
    for (int col = 1; col < 80; ++col)
      EXPECT_EQ(uint32_t{'x'}, emulator.CharAt(col, 25)) << term << " column " << col;
    if (caps.AutoMarginsOff.empty()) {
      EXPECT_EQ(uint32_t{'Q'}, emulator.CharAt(80, 25)) << term << ": the cell is left out";
    } else {
      EXPECT_NE(std::string::npos, bytes.find(caps.AutoMarginsOff + "x" + caps.AutoMarginsOn))
          << term << ": " << Escaped(bytes);
      EXPECT_EQ(uint32_t{'x'}, emulator.CharAt(80, 25)) << term;
    }
    EXPECT_EQ(0, emulator.LinesScrolledOff) << term;
  }
}

// Without margins shown at start-up a block narrower than the terminal is
// written cell by cell, and a block as wide as the terminal still scrolls;
// on a wider terminal the image's full width is no full width.
TEST_F(RefresherTest, WithoutProvenMarginsOnlyFullWidthBlocksScroll) {
  cursor = HiddenCursor;
  struct Case {
    bool margins;
    int left;
    int right;
    int columns;
    bool scrolls;
  } cases[] = {{false, 31, 74, 80, false},
               {false, 1, 80, 80, true},
               {true, 31, 74, 80, true},
               {false, 1, 80, 100, false},
               {true, 1, 80, 100, true}};
  for (const Case& c : cases) {
    std::string name = std::string(c.margins ? "margins" : "no margins") + " columns " +
                       std::to_string(c.left) + "-" + std::to_string(c.right) + " of " +
                       std::to_string(c.columns);
    caps = CapabilitiesOf("xterm-256color");
    caps.MarginsProven = c.margins;
    shown = TerminalShows();
    PlaceImageCentred(caps, c.columns, 25, shown);
    Emulator emulator(25, c.columns);
    emulator.MarginsOff = !c.margins;
    for (int row = 1; row <= 25; ++row) Put(1, row, std::string(80, '\xB0'), 0x17);
    for (int row = 7; row <= 19; ++row)
      for (int col = c.left; col <= c.right; ++col)
        Put(col, row, std::string(1, char('A' + (row * 7 + col * 3) % 26)), 0x1E);
    Flush(emulator);
    std::vector<BlockMove> moves = {MoveVideoBlock(video, c.left, 8, c.right, 19, 7)};
    Put(c.left, 19, "the new entry", 0x70);
    std::string bytes = Flush(emulator, false, moves);
    Placement place{shown.Place.Left, shown.Place.Top, 0};
    EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor, place)) << name;
    EXPECT_EQ(c.scrolls, bytes.find(caps.ScrollRows.With(7, 19)) != std::string::npos)
        << name << ": " << Escaped(bytes);
    bool marginsNeeded = c.left != 1 || c.columns != 80;
    EXPECT_EQ(c.margins && marginsNeeded, bytes.find("\x1b[?69h") != std::string::npos)
        << name << ": " << Escaped(bytes);
  }
}

// The UTF-8 text of row `row`, columns 1 to count, as the emulator shows it.
std::string EmulatorRowText(const Emulator& emulator, int row, int count) {
  std::string text;
  for (int col = 1; col <= count; ++col) {
    uint32_t c = emulator.CharAt(col, row);
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// An 8-bit locale on a VT220: a double frame over the desktop's shading and
// blocks, the pointers of a highlight around a name with a letter beyond
// ASCII, the help line's arrows; with the terminal's line drawing and,
// where it has none, with ASCII stand-ins.
TEST_F(RefresherTest, EightBitLocaleDrawsLinesThroughTheAlternateCharacterSet) {
  Put(1, 1, "\xC9\xCD\xCD\xBB\xDA\xC4\xBF", 0x1E);
  Put(1, 2, "\xBA\xB0\xB1\xBA\xB3\xDB\xB3", 0x1E);
  Put(1, 3, "\xC8\xCD\xCD\xBC\xC0\xC4\xD9", 0x1E);
  Put(1, 4, "\x10 Z\x82\xE1\x11 \xB5Last\xC6", 0x4F);
  Put(1, 5, "\xDC\xDF \x18/\x19 \xFA", 0x07);
  cursor = HiddenCursor;
  struct Case {
    bool lineDrawing;
    const char* rows[5];
  } cases[] = {
      {true,
       {"┌──┐┌─┐", "│▒▒││▒│", "└──┘└─┘",
        "> Z?"
        "?< ┤Last├",
        "⎽⎺ ^/v ·"}},
      {false,
       {"+--++-+", "|##||#|", "+--++-+",
        "> Z?"
        "?< +Last+",
        "_- ^/v ."}},
  };
  for (const Case& c : cases) {
    caps = CapabilitiesOf("vt220");
    caps.Utf8 = false;
    if (!c.lineDrawing)
      std::fill(std::begin(caps.AlternateCharacters), std::end(caps.AlternateCharacters), 0);
    shown = TerminalShows();
    Emulator emulator(25, 80, false);
    std::string bytes = Flush(emulator);
    for (int row = 1; row <= 5; ++row) {
      std::string want = c.rows[row - 1];
      std::string rowText = EmulatorRowText(emulator, row, 80);
      EXPECT_EQ(want, rowText.substr(0, rowText.find_last_not_of(' ') + 1))
          << "row " << row << (c.lineDrawing ? " with line drawing" : " without");
    }
    EXPECT_EQ(c.lineDrawing, bytes.find(caps.EnterAlternateCharset) != std::string::npos);
    EXPECT_TRUE(std::none_of(bytes.begin(), bytes.end(), [](char byte) { return (byte & 0x80) != 0; }));
    EXPECT_TRUE(OnlyCapabilityControls(bytes, caps));
  }
}

// 80 x 24, 120 x 40, back to 80 x 24, 80 x 23 (rows 22 and 23 left out)
// and back, then sizes whose margins round down: each new size places the
// image anew and paints it in full, margins blank, without being told to
// repaint.
TEST_F(RefresherTest, ResizedTerminalsShowTheImageAtItsNewPlace) {
  for (int i = 0; i < ScreenCells; ++i) {
    video[i * 2] = static_cast<uint8_t>(i * 7);
    video[i * 2 + 1] = static_cast<uint8_t>(i % 128);
  }
  cursor = {40, 12, 6, 7};
  struct Size {
    int rows, columns;
    Placement place;
  } sizes[] = {{24, 80, {0, 0, 23}}, {40, 120, {20, 7, 0}},    {24, 80, {0, 0, 23}}, {23, 80, {0, 0, 22, 2}},
               {24, 80, {0, 0, 23}}, {23, 80, {0, 0, 22, 2}},  {26, 81, {0, 0, 0}},  {28, 83, {1, 1, 0}},
               {25, 80, {0, 0, 0}},  {23, 100, {10, 0, 22, 2}}};
  Emulator emulator(24, 80);
  for (const Size& size : sizes) {
    std::string name = std::to_string(size.columns) + "x" + std::to_string(size.rows);
    emulator.Resize(size.rows, size.columns);
    emulator.Feed("\x1b[H\x1b[2Jleft over");
    PlaceImageCentred(caps, size.columns, size.rows, shown);
    Flush(emulator);
    EXPECT_EQ(size.place.Left, shown.Place.Left) << name;
    EXPECT_EQ(size.place.Top, shown.Place.Top) << name;
    EXPECT_EQ(size.place.LeftOut, shown.Place.LeftOutRow) << name;
    EXPECT_EQ(size.place.LeftOut == 0 ? 0 : size.place.LeftOutRows, shown.Place.LeftOutRows) << name;
    EXPECT_TRUE(EmulatorShows(emulator, caps, video, cursor, size.place)) << name;
    EXPECT_EQ("", Escaped(FlushScreenChanges(caps, video, cursor, false, shown)))
        << name << ": nothing left to do";
  }
}

// The first code point of a cell's text.
uint32_t DecodedCodePoint(const CellText& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.Bytes);
  int length = bytes[0] < 0x80 ? 1 : bytes[0] < 0xE0 ? 2 : bytes[0] < 0xF0 ? 3 : 4;
  uint32_t point = length == 1 ? bytes[0] : bytes[0] & (0x7F >> length);
  for (int i = 1; i < length; ++i) point = point << 6 | (bytes[i] & 0x3F);
  return point;
}

// Console mode: one row written on whatever line the terminal is on.
CellText TextCell(CellKind kind, std::string_view utf8 = {}) {
  CellText text;
  text.Kind = kind;
  text.Length = static_cast<uint8_t>(utf8.size());
  utf8.copy(text.Bytes, utf8.size());
  return text;
}

// Cells that carry characters beyond code page 437 show them: double-width
// characters in their two columns, combining marks on their base; a
// double-width character is written again whole when one of its halves
// changes, and a half left alone shows its stand-in.
TEST_F(RefresherTest, CellsBeyondCodePage437ShowTheirText) {
  Emulator emulator(25, 80);
  cursor = HiddenCursor;
  std::vector<CellText> texts(ScreenCells);
  auto wide = [&](int col, int row, std::string_view utf8) {
    texts[CellIndex(col, row)] = TextCell(CellKind::WideLeft, utf8);
    texts[CellIndex(col + 1, row)] = TextCell(CellKind::WideRight);
  };
  Put(10, 3, "?????e??X", 0x07);
  Put(10, 4, "\x82??", 0x1F);
  Put(79, 5, "??", 0x07);
  wide(10, 3, "日");
  wide(12, 3, "本");
  texts[CellIndex(14, 3)] = TextCell(CellKind::Narrow, "Λ");
  texts[CellIndex(15, 3)] = TextCell(CellKind::Narrow, "e\xCC\x81");
  wide(16, 3, "😀");
  wide(11, 4, "語");
  wide(79, 5, "語");  // would end in the last column: stand-ins
  auto flush = [&] {
    std::string bytes = FlushScreenChanges(caps, video, cursor, false, shown, texts.data());
    emulator.Feed(bytes);
    return bytes;
  };
  auto charAt = [&](int col, int row) { return emulator.CharAt(col, row); };
  std::string bytes = flush();
  EXPECT_TRUE(OnlyCapabilityControls(bytes, caps));
  EXPECT_EQ(charAt(10, 3), 0x65E5u);
  EXPECT_EQ(emulator.Cell(10, 3).width, 2);
  EXPECT_EQ(charAt(12, 3), 0x672Cu);
  EXPECT_EQ(charAt(14, 3), 0x39Bu);
  EXPECT_EQ(emulator.Cell(15, 3).chars[0], uint32_t{'e'});
  EXPECT_EQ(emulator.Cell(15, 3).chars[1], 0x301u) << "the mark stays on its base";
  EXPECT_EQ(charAt(16, 3), 0x1F600u);
  EXPECT_EQ(charAt(18, 3), uint32_t{'X'}) << "the columns after them line up";
  EXPECT_EQ(charAt(10, 4), 0xE9u);
  EXPECT_EQ(charAt(11, 4), 0x8A9Eu);
  EXPECT_EQ(charAt(79, 5), uint32_t{'?'});
  EXPECT_EQ(charAt(80, 5), uint32_t{'?'});
  EXPECT_EQ("", Escaped(FlushScreenChanges(caps, video, cursor, false, shown, texts.data())));

  // "ab" over the right half of 日 and the left half of 本: the halves left
  // show their stand-ins.
  Put(11, 3, "ab", 0x07);
  for (int col = 10; col <= 13; ++col) texts[CellIndex(col, 3)] = CellText();
  flush();
  EXPECT_EQ(charAt(10, 3), uint32_t{'?'});
  EXPECT_EQ(charAt(11, 3), uint32_t{'a'});
  EXPECT_EQ(charAt(12, 3), uint32_t{'b'});
  EXPECT_EQ(charAt(13, 3), uint32_t{'?'});
  EXPECT_EQ(charAt(14, 3), 0x39Bu);

  // Only the attribute of the second half of 😀 changes: the character is
  // written whole again.
  Put(17, 3, "?", 0x1F);
  flush();
  EXPECT_EQ(charAt(16, 3), 0x1F600u);
  EXPECT_EQ(charAt(18, 3), uint32_t{'X'});

  // A plain cell where a double-width character was.
  Put(11, 4, "xy", 0x1F);
  texts[CellIndex(11, 4)] = texts[CellIndex(12, 4)] = CellText();
  flush();
  EXPECT_EQ(charAt(11, 4), uint32_t{'x'});
  EXPECT_EQ(charAt(12, 4), uint32_t{'y'});
  EXPECT_EQ(charAt(10, 4), 0xE9u);
  EXPECT_EQ("", Escaped(FlushScreenChanges(caps, video, cursor, false, shown, texts.data())));
}

// A terminal blanks the whole of a double-width character when either of
// its halves is written over, so a change to either half (its attribute or
// its stand-in byte) writes the character again whole from its left column.
TEST_F(RefresherTest, ChangingEitherHalfOfADoubleWidthCharacterRedrawsThePair) {
  cursor = HiddenCursor;
  struct Case {
    const char* name;
    int col;
    uint8_t character;
    uint8_t attribute;
  } cases[] = {{"left half's attribute", 20, '?', 0x1F},
               {"right half's attribute", 21, '?', 0x1F},
               {"right half's stand-in", 21, '#', 0x07},
               {"left half's stand-in", 20, '#', 0x07}};
  for (const Case& c : cases) {
    Emulator emulator(25, 80);
    shown = TerminalShows();
    std::vector<CellText> texts(ScreenCells);
    int first = CellIndex(20, 5);
    texts[first] = TextCell(CellKind::WideLeft, "語");
    texts[first + 1] = TextCell(CellKind::WideRight);
    Put(20, 5, "??", 0x07);
    emulator.Feed(FlushScreenChanges(caps, video, cursor, false, shown, texts.data()));
    Put(c.col, 5, std::string(1, static_cast<char>(c.character)), c.attribute);
    std::string bytes = FlushScreenChanges(caps, video, cursor, false, shown, texts.data());
    emulator.Feed(bytes);
    EXPECT_NE(std::string::npos, bytes.find(caps.MoveTo[4][19])) << c.name << ": " << Escaped(bytes);
    EXPECT_NE(std::string::npos, bytes.find("語")) << c.name << ": " << Escaped(bytes);
    EXPECT_EQ(std::string::npos, bytes.find_first_of("?#"))
        << c.name << ": no stand-in over a half: " << Escaped(bytes);
    EXPECT_EQ(0x8A9Eu, emulator.CharAt(20, 5)) << c.name;
    EXPECT_EQ(2, emulator.Cell(20, 5).width) << c.name;
    Put(20, 5, "??", 0x07);
  }
}

// A character the terminal draws wider than the refresher counts it (an
// ambiguous width, an older Unicode table) shifts the rest of its own row
// only: every other row starts at its own move, in a full repaint as in a
// change, never where the terminal's wrap left the cursor.
TEST_F(RefresherTest, ACharacterDrawnWiderDisturbsOnlyItsOwnRow) {
  cursor = HiddenCursor;
  std::vector<CellText> texts(ScreenCells);
  for (int row = 1; row <= 25; ++row) {
    std::string letters;
    for (int col = 1; col <= 80; ++col) letters += static_cast<char>('a' + (row + col) % 26);
    Put(1, row, letters, 0x07);
  }
  texts[CellIndex(10, 5)] = TextCell(CellKind::Narrow, "語");  // row 5: two columns on the terminal
  Emulator emulator(25, 80);
  auto otherRowsRight = [&](const char* when) {
    for (int row = 1; row <= 25; ++row) {
      if (row == 5) continue;
      for (int col = 1; col <= 80; ++col) {
        int at = CellIndex(col, row) * 2;
        ASSERT_EQ(uint32_t{video[at]}, emulator.CharAt(col, row))
            << when << ": cell (" << col << "," << row << ")";
      }
    }
  };
  emulator.Feed(FlushScreenChanges(caps, video, cursor, true, shown, texts.data()));
  otherRowsRight("full repaint");
  Put(70, 5, "XYZ", 0x1E);
  Put(1, 6, "123", 0x1E);
  Put(78, 6, "end", 0x1E);
  emulator.Feed(FlushScreenChanges(caps, video, cursor, false, shown, texts.data()));
  otherRowsRight("a change");
}

// A list of names in their own script scrolled by the terminal inside its
// window, with repeats on either side of them: the texts move with their
// cells, a run of stand-ins is never repeated for a text, and the screen
// equals what was drawn.
TEST_F(RefresherTest, NamesInTheirOwnScriptScrollAndRepeatWithTheirCells) {
  caps = CapabilitiesOf("xterm-256color");
  ASSERT_TRUE(caps.RepeatLast.Present);
  Emulator emulator(25, 80);
  cursor = HiddenCursor;
  std::vector<CellText> texts(ScreenCells);
  const char* const names[] = {"日", "本", "語", "Ω"};
  auto name = [&](int row, int which) {  // columns 33 and 34: one character
    Put(33, row, "??", 0x1E);
    if (which == 3) {
      texts[CellIndex(33, row)] = TextCell(CellKind::Narrow, names[which]);
      texts[CellIndex(34, row)] = CellText();
    } else {
      texts[CellIndex(33, row)] = TextCell(CellKind::WideLeft, names[which]);
      texts[CellIndex(34, row)] = TextCell(CellKind::WideRight);
    }
  };
  auto flush = [&](const std::vector<BlockMove>& moves) {
    std::string bytes = FlushScreenChanges(caps, video, cursor, false, shown, texts.data(), moves);
    emulator.Feed(bytes);
    return bytes;
  };
  for (int row = 1; row <= 25; ++row) Put(1, row, std::string(80, '\xB0'), 0x17);
  auto letters = [&](int row) {  // columns 40 to 74: a text of its own for every row
    for (int col = 40; col <= 74; ++col)
      Put(col, row, std::string(1, char('A' + (row * 7 + col * 3) % 26)), 0x1E);
  };
  for (int row = 7; row <= 19; ++row) {
    Put(31, row, std::string(44, ' '), 0x1E);
    name(row, row % 4);
    letters(row);
  }
  flush({});
  // The list moves up one row inside columns 31 to 74, as the picker's
  // block move does with the cells and their texts; a new name comes in.
  std::vector<BlockMove> moves = {MoveVideoBlock(video, 31, 8, 74, 19, 7)};
  for (int row = 7; row <= 18; ++row)
    std::copy_n(texts.begin() + CellIndex(31, row + 1), 44, texts.begin() + CellIndex(31, row));
  Put(31, 19, std::string(44, ' '), 0x1E);
  std::fill_n(texts.begin() + CellIndex(31, 19), 44, CellText());
  name(19, 3);
  letters(19);
  name(12, 12 % 4);  // drawn again as it was before the move
  std::string bytes = flush(moves);
  EXPECT_NE(std::string::npos, bytes.find(caps.ColumnMargins.With(31, 74))) << Escaped(bytes);
  for (int row = 7; row <= 19; ++row) {
    int which = row == 19 ? 3 : row == 12 ? 0 : (row + 1) % 4;
    uint32_t expected = which == 0 ? 0x65E5u : which == 1 ? 0x672Cu : which == 2 ? 0x8A9Eu : 0x3A9u;
    EXPECT_EQ(emulator.CharAt(33, row), expected) << "row " << row;
    EXPECT_EQ(emulator.CharAt(32, row), uint32_t{' '}) << "row " << row;
    EXPECT_EQ(emulator.CharAt(74, row), uint32_t('A' + ((row == 19 ? 19 : row + 1) * 7 + 74 * 3) % 26))
        << "row " << row;
    EXPECT_EQ(emulator.CharAt(75, row), 0x2591u) << "row " << row;
  }
  EXPECT_EQ("", Escaped(FlushScreenChanges(caps, video, cursor, false, shown, texts.data())));
}

// A double-width character across an edge of a block the terminal scrolls
// inside its margins is cut by the scroll: its two halves stand on both
// sides of the edge, one moved and one not. Every such pair, before and
// after the scroll, on the left and the right edge, is drawn again: the
// emulator equals the video memory.
TEST_F(RefresherTest, DoubleWidthCharactersAcrossTheEdgesOfAScrollAreDrawnAgain) {
  caps = CapabilitiesOf("xterm-256color");
  ASSERT_TRUE(caps.ColumnMargins.Present);
  Emulator emulator(25, 80);
  cursor = HiddenCursor;
  std::vector<CellText> texts(ScreenCells);
  const char* const wide[] = {"日", "本", "語"};
  auto pair = [&](int col, int row, int which) {
    Put(col, row, "??", 0x1E);
    texts[CellIndex(col, row)] = TextCell(CellKind::WideLeft, wide[which]);
    texts[CellIndex(col + 1, row)] = TextCell(CellKind::WideRight);
  };
  for (int row = 1; row <= 25; ++row) Put(1, row, std::string(80, '\xB0'), 0x17);
  for (int row = 7; row <= 19; ++row) {
    for (int col = 31; col <= 60; ++col)
      Put(col, row, std::string(1, char('A' + (row * 5 + col) % 26)), 0x1E);
    pair(30, row, row % 3);        // across the left edge (columns 30 and 31)
    pair(60, row, (row + 1) % 3);  // across the right edge (columns 60 and 61)
  }
  auto flush = [&](const std::vector<BlockMove>& moves) {
    std::string bytes = FlushScreenChanges(caps, video, cursor, false, shown, texts.data(), moves);
    emulator.Feed(bytes);
    return bytes;
  };
  flush({});
  // Columns 31 to 60 of rows 8 to 19 move up one row, the texts with them.
  std::vector<BlockMove> moves = {MoveVideoBlock(video, 31, 8, 60, 19, 7)};
  for (int row = 7; row <= 18; ++row)
    std::copy_n(texts.begin() + CellIndex(31, row + 1), 30, texts.begin() + CellIndex(31, row));
  for (int col = 31; col <= 60; ++col) Put(col, 19, "-", 0x1E);
  std::fill_n(texts.begin() + CellIndex(31, 19), 30, CellText());
  // The halves outside the block stay: pairs whose halves now differ.
  std::string bytes = flush(moves);
  ASSERT_NE(std::string::npos, bytes.find(caps.ColumnMargins.With(31, 60))) << Escaped(bytes);
  for (int row = 7; row <= 19; ++row) {
    for (int col = 29; col <= 62; ++col) {
      const CellText& text = texts[CellIndex(col, row)];
      bool wideShown =
          text.Kind == CellKind::WideLeft && texts[CellIndex(col + 1, row)].Kind == CellKind::WideRight;
      bool secondHalf =
          text.Kind == CellKind::WideRight && texts[CellIndex(col - 1, row)].Kind == CellKind::WideLeft;
      VTermScreenCell shownCell = emulator.Cell(col, row);
      std::string where = "cell (" + std::to_string(col) + "," + std::to_string(row) + ")";
      if (secondHalf) {
        EXPECT_EQ(shownCell.chars[0], static_cast<uint32_t>(-1)) << where << " the second half";
      } else if (wideShown) {
        EXPECT_EQ(shownCell.width, 2) << where;
        EXPECT_EQ(emulator.CharAt(col, row), DecodedCodePoint(text)) << where;
      } else {
        EXPECT_EQ(emulator.CharAt(col, row), ShownCharacterOf(caps, video[CellIndex(col, row) * 2])) << where;
      }
    }
  }
  EXPECT_EQ("", Escaped(FlushScreenChanges(caps, video, cursor, false, shown, texts.data())));
}

// Where the terminal is not UTF-8 the cells' texts never go out: their
// stand-ins do, and no byte of 80h or above.
TEST_F(RefresherTest, CellTextsOnATerminalThatIsNotUtf8ShowTheirStandIns) {
  caps.Utf8 = false;
  cursor = HiddenCursor;
  std::vector<CellText> texts(ScreenCells);
  Put(10, 3, "???", 0x07);
  texts[CellIndex(10, 3)] = TextCell(CellKind::WideLeft, "日");
  texts[CellIndex(11, 3)] = TextCell(CellKind::WideRight);
  texts[CellIndex(12, 3)] = TextCell(CellKind::Narrow, "Λ");
  std::string bytes = FlushScreenChanges(caps, video, cursor, true, shown, texts.data());
  for (char byte : bytes) ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << Escaped(bytes);
  EXPECT_NE(bytes.find("???"), std::string::npos) << Escaped(bytes);
}

TEST_F(RefresherTest, RowAtTheCurrentLineUsesOnlyColumnMoves) {
  for (bool columnMoves : {true, false}) {
    caps = CapabilitiesOf("xterm-256color");
    if (!columnMoves) {
      for (std::string& text : caps.ColumnTo) text.clear();
      for (std::string& text : caps.RightBy) text.clear();
    }
    Emulator emulator(40, 80);
    Put(1, 25, std::string(80, ' '), 0x07);
    emulator.Feed("line one\r\nline two\x1b[33;17H");
    uint8_t shownRow[ScreenColumns * 2];
    std::memcpy(shownRow, video + 24 * 160, sizeof shownRow);
    Put(3, 25, "Done.", 0x07);
    Put(40, 25, "press a key", 0x0E);
    std::string bytes = FlushRowAtCurrentLine(caps, video, 25, shownRow, 9);
    emulator.Feed(bytes);
    EXPECT_TRUE(OnlyCapabilityControls(bytes, caps, false)) << Escaped(bytes);
    for (int col = 1; col <= 80; ++col) {
      int at = CellIndex(col, 25) * 2;
      EXPECT_EQ(CodePointOfGlyph(video[at]), emulator.CharAt(col, 33)) << "column " << col;
    }
    EXPECT_EQ("11", ColourText(emulator.Cell(40, 33).fg));  // yellow
    EXPECT_EQ(uint32_t('l'), emulator.CharAt(1, 2));
    VTermPos position = emulator.Cursor();
    EXPECT_EQ(32, position.row);
    EXPECT_EQ(columnMoves ? 8 : 0, position.col);
    EXPECT_EQ(0, std::memcmp(shownRow, video + 24 * 160, sizeof shownRow));
    EXPECT_EQ("", Escaped(FlushRowAtCurrentLine(caps, video, 25, shownRow, 0))) << "nothing changed";
  }
}

}  // namespace
