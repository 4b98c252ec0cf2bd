// The refresher against a real terminal emulator (libvterm): any series of
// changes to the video memory, its cell texts (narrow, wide and combining
// characters, pairs broken by overwrites) and the cursor, with block moves
// told to the refresher, flushed at any points, on any of several
// terminals and image placements, must leave the emulator showing exactly
// the video memory, with nothing scrolled off the terminal and, in an 8-bit
// locale, no byte of 80h or more sent.
#include <stdlib.h>
#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/ascii_glyphs.h"
#include "platform/terminal/code_page_437.h"
#include "platform/terminal/terminal_check.h"
#include "platform/terminal/terminal_output.h"
#include "tests/support/shown_character.h"

namespace {

constexpr int AnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// ---- The terminals tried.

struct TerminalKind {
  const char* Term;
  bool NoColour;  // NO_COLOR set: monochrome, highlights in reverse video
  bool Utf8;      // false: an 8-bit locale, line drawing by the alternate set
};
constexpr TerminalKind Kinds[] = {
    {"xterm-256color", false, true},  // repeat, margins, 16 colours
    {"xterm", false, true},           // 8 colours, bright by bold
    {"tmux-256color", false, true},   // no margins, no way to switch the wrap off
    {"vt220", false, false},          // no colours, 8-bit controls, line drawing
    {"xterm-256color", true, true},   // monochrome on a UTF-8 terminal
};
constexpr int KindCount = sizeof Kinds / sizeof Kinds[0];

// What the terminal showed in the start-up check, one bit of the input's
// second byte for each part asked (in the order the check asks them: the
// repeat, the widths, the moves right, the column move and wrap, the wrap
// carried on, the scroll region, the margins): a part shown is used, one not
// shown is cleared or left unused, as the session takes the answers.
// libvterm has every part, so any of them may be shown.
constexpr int VariationCount = 128;

TerminalCapabilities Varied(const TerminalCapabilities& base, int variation) {
  TerminalCapabilities caps = base;
  TerminalCheck check = TerminalCheckOf(caps, ScreenColumns, ScreenRows);
  std::vector<CursorPosition> answers;
  for (size_t part = 0; part < check.Expected.size(); ++part) {
    CursorPosition answer = check.Expected[part].Answer;
    if ((variation >> part & 1) == 0) answer.Col = answer.Col == 1 ? 2 : 1;  // not shown
    answers.push_back(answer);
  }
  TakeCheckAnswers(check, answers, caps);
  return caps;
}

const TerminalCapabilities& CapabilitiesOf(int kind, int variation) {
  static std::vector<std::unique_ptr<TerminalCapabilities>> records;
  if (records.empty()) {
    for (const TerminalKind& k : Kinds) {
      if (k.NoColour) setenv("NO_COLOR", "1", 1);
      else unsetenv("NO_COLOR");
      TerminalCapabilities base;
      std::string error;
      if (!LoadTerminalCapabilities(k.Term, base, error)) std::abort();
      base.Utf8 = k.Utf8;
      for (int v = 0; v < VariationCount; ++v)
        records.push_back(std::make_unique<TerminalCapabilities>(Varied(base, v)));
    }
    unsetenv("NO_COLOR");
  }
  return *records[kind * VariationCount + variation];
}

// ---- The image placements tried: the terminal's size.

struct TerminalSize {
  int Columns, Rows;
};
constexpr TerminalSize Sizes[] = {{80, 25}, {80, 24}, {80, 23}, {100, 30}};  // the last centred
constexpr int SizeCount = 4;

// A fresh TerminalShows for the record at the size (its moves computed once).
const TerminalShows& FreshShown(int record, int size) {
  static std::vector<std::unique_ptr<TerminalShows>> fresh(KindCount * VariationCount * SizeCount);
  std::unique_ptr<TerminalShows>& slot = fresh[record * SizeCount + size];
  if (!slot) {
    slot = std::make_unique<TerminalShows>();
    PlaceImageCentred(CapabilitiesOf(record / VariationCount, record % VariationCount), Sizes[size].Columns,
                      Sizes[size].Rows, *slot);
  }
  return *slot;
}

// ---- Cell texts: characters beyond code page 437.

// The first MarklessTexts have no combining marks.
const char* const NarrowTexts[] = {"\xCE\x9B",            // Λ
                                   "\xC3\xA9",            // é
                                   "\xCE\xA9",            // Ω
                                   "\xE2\x82\xAC",        // €
                                   "e\xCC\x81",           // e and a combining acute
                                   "a\xCC\x88\xCC\xA3"};  // a, diaeresis, dot below
constexpr int MarklessTexts = 4;
const char* const WideTexts[] = {"\xE6\x97\xA5",       // 日
                                 "\xE6\x9C\xAC",       // 本
                                 "\xE8\xAA\x9E",       // 語
                                 "\xF0\x9F\x98\x80"};  // 😀

CellText TextOf(CellKind kind, const char* utf8 = "") {
  CellText text;
  text.Kind = kind;
  text.Length = static_cast<uint8_t>(std::strlen(utf8));
  std::memcpy(text.Bytes, utf8, text.Length);
  return text;
}

// The code points of a text; their count.
int CodePointsOf(const CellText& text, uint32_t* points, int most) {
  int count = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.Bytes);
  for (int at = 0; at < text.Length && count < most;) {
    unsigned char lead = bytes[at];
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) point = point << 6 | (bytes[at + i] & 0x3F);
    points[count++] = point;
    at += length;
  }
  return count;
}

// The screen the program draws: cells, texts and the cursor, with the
// block moves made since the last flush.
struct Screen {
  uint8_t Video[ScreenCells * 2];
  CellText Texts[ScreenCells];
  CursorRecord Cursor{1, 1, 6, 7};
  std::vector<BlockMove> Moves;
};

// A write of the screen's core operations: the cell becomes plain, and the
// other half of a double-width character it held too.
void MakePlain(Screen& screen, int cell) {
  CellKind kind = screen.Texts[cell].Kind;
  screen.Texts[cell] = CellText();
  if (kind == CellKind::WideLeft && cell + 1 < ScreenCells &&
      screen.Texts[cell + 1].Kind == CellKind::WideRight)
    screen.Texts[cell + 1] = CellText();
  if (kind == CellKind::WideRight && cell > 0 && screen.Texts[cell - 1].Kind == CellKind::WideLeft)
    screen.Texts[cell - 1] = CellText();
}

void PutByte(Screen& screen, int cell, uint8_t character, uint8_t attribute) {
  screen.Video[cell * 2] = character;
  screen.Video[cell * 2 + 1] = attribute;
}

// Moves video rows top..bottom of columns left..right, with their texts,
// to start at row toTop, as the picker's scrolls do; tells the refresher.
void MoveBlock(Screen& screen, int left, int top, int right, int bottom, int toTop) {
  if (toTop == top || screen.Moves.size() >= 16) return;
  int width = right - left + 1, height = bottom - top + 1;
  std::vector<uint8_t> cells(static_cast<size_t>(width * height * 2));
  std::vector<CellText> texts(static_cast<size_t>(width * height));
  for (int row = 0; row < height; ++row) {
    int from = (top + row - 1) * ScreenColumns + left - 1;
    std::memcpy(&cells[static_cast<size_t>(row * width * 2)], screen.Video + from * 2,
                static_cast<size_t>(width * 2));
    std::copy_n(screen.Texts + from, width, &texts[static_cast<size_t>(row * width)]);
  }
  for (int row = 0; row < height; ++row) {
    int to = (toTop + row - 1) * ScreenColumns + left - 1;
    std::memcpy(screen.Video + to * 2, &cells[static_cast<size_t>(row * width * 2)],
                static_cast<size_t>(width * 2));
    std::copy_n(&texts[static_cast<size_t>(row * width)], width, screen.Texts + to);
  }
  screen.Moves.push_back(BlockMove{left, top, right, bottom, toTop});
}

// ---- What the emulator must show.

int ColourIndex(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
}

// The look of an attribute; Blank when its characters are not shown.
struct Look {
  int Foreground, Background;
  bool Bold, Blink, Reverse, Blank;
};

Look LookOf(const TerminalCapabilities& caps, uint8_t attribute) {
  int fore = attribute & 0x0F, back = (attribute >> 4) & 7;
  Look look{-1, -1, false, (attribute & 0x80) != 0, false, false};
  if (caps.Monochrome) {
    static constexpr int Light[16] = {0,  19,  100, 119, 51,  70,  100, 170,
                                      85, 104, 185, 214, 136, 155, 236, 255};
    look.Reverse = back > 1 || Light[back] > Light[fore];  // only black and blue are no highlight
    look.Bold = !look.Reverse && fore > 8;
    look.Blank = fore == back;
    return look;
  }
  bool sixteen = caps.Colours >= 16;
  look.Foreground = AnsiOf[fore & 7] + (fore >= 8 && sixteen ? 8 : 0);
  look.Background = AnsiOf[back];
  look.Bold = fore >= 8 && !sixteen;
  return look;
}

// A blank shows only its background (reversed, its foreground): how it was
// written beyond that does not show.
void CheckLook(const VTermScreenCell& cell, const Look& want, bool blank) {
  if (bool(cell.attrs.reverse) != want.Reverse) std::abort();
  if (blank && !want.Reverse) {
    if (ColourIndex(cell.bg) != want.Background) std::abort();
    return;
  }
  if (blank) {
    if (ColourIndex(cell.fg) != want.Foreground || bool(cell.attrs.bold) != want.Bold) std::abort();
    return;
  }
  if (ColourIndex(cell.fg) != want.Foreground || ColourIndex(cell.bg) != want.Background) std::abort();
  if (bool(cell.attrs.bold) != want.Bold || bool(cell.attrs.blink) != want.Blink) std::abort();
}

// The text image cell (col, row) shows in its own script; null for its
// byte's glyph. A double-width character shows only where its second half
// follows it before the last column.
const CellText* ShownText(const TerminalCapabilities& caps, const Screen& screen, int col, int row) {
  if (!caps.Utf8) return nullptr;
  const CellText& text = screen.Texts[(row - 1) * ScreenColumns + col - 1];
  if (text.Kind == CellKind::Narrow && text.Length > 0) return &text;
  if (text.Kind == CellKind::WideLeft && text.Length > 0 && col + 1 < ScreenColumns &&
      screen.Texts[(row - 1) * ScreenColumns + col].Kind == CellKind::WideRight)
    return &text;
  return nullptr;
}

bool SecondHalfShown(const TerminalCapabilities& caps, const Screen& screen, int col, int row) {
  const CellText* left = col > 1 ? ShownText(caps, screen, col - 1, row) : nullptr;
  return left != nullptr && left->Kind == CellKind::WideLeft;
}

void CheckCell(const TerminalCapabilities& caps, const Screen& screen, int col, int row,
               const VTermScreenCell& cell) {
  const uint8_t* video = screen.Video + ((row - 1) * ScreenColumns + col - 1) * 2;
  Look look = LookOf(caps, video[1]);
  if (SecondHalfShown(caps, screen, col, row)) {
    // Written with its left half: a continuation, or a blank where the
    // left half's look hides its characters.
    Look left = LookOf(caps, video[-1]);
    if (left.Blank ? cell.chars[0] != ' ' && cell.chars[0] != 0 : cell.chars[0] != static_cast<uint32_t>(-1))
      std::abort();
    return;
  }
  const CellText* text = ShownText(caps, screen, col, row);
  CheckLook(cell, look, text == nullptr && (video[0] == ' ' || video[0] == 0));
  uint32_t shown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
  if (look.Blank) {
    if (shown != ' ') std::abort();
    return;
  }
  if (text == nullptr) {
    if (shown != ShownCharacterOf(caps, video[0])) std::abort();
    return;
  }
  uint32_t points[VTERM_MAX_CHARS_PER_CELL];
  int count = CodePointsOf(*text, points, VTERM_MAX_CHARS_PER_CELL);
  for (int i = 0; i < count; ++i)
    if (cell.chars[i] != points[i]) std::abort();
  if (count < VTERM_MAX_CHARS_PER_CELL && cell.chars[count] != 0) std::abort();
  if (cell.width != (text->Kind == CellKind::WideLeft ? 2 : 1)) std::abort();
}

// The emulator shows the image at its place, blank margins around it, and
// the cursor where it is when it is visible and on a row shown.
void CheckShows(VTerm* term, const TerminalCapabilities& caps, const ImagePlacement& place,
                const Screen& screen) {
  VTermScreen* vscreen = vterm_obtain_screen(term);
  // Without a wrap shown that waits, and no way to switch it off, the
  // terminal's bottom-right cell is never written.
  bool bottomRightLeftOut = !caps.WrapProven && caps.AutoMarginsOff.empty();
  for (int row = 1; row <= place.Rows; ++row) {
    int imageRow = row - place.Top;
    if (place.LeftOutRows != 0 && imageRow >= place.LeftOutRow) imageRow += place.LeftOutRows;
    for (int col = 1; col <= place.Columns; ++col) {
      int imageCol = col - place.Left;
      VTermScreenCell cell{};
      vterm_screen_get_cell(vscreen, VTermPos{row - 1, col - 1}, &cell);
      if (imageRow < 1 || imageRow > ScreenRows || imageCol < 1 || imageCol > ScreenColumns) {
        if (cell.chars[0] != 0 && cell.chars[0] != ' ') std::abort();
        continue;
      }
      if (bottomRightLeftOut && row == place.Rows && col == place.Columns) continue;
      CheckCell(caps, screen, imageCol, imageRow, cell);
    }
  }
  const CursorRecord& cursor = screen.Cursor;
  if (LookOfCursor(cursor) == CursorLook::Hidden) return;
  if (cursor.Row >= place.LeftOutRow && cursor.Row < place.LeftOutRow + place.LeftOutRows) return;
  int terminalRow = place.Top + cursor.Row;
  if (place.LeftOutRows != 0 && cursor.Row >= place.LeftOutRow + place.LeftOutRows)
    terminalRow -= place.LeftOutRows;
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(term), &position);
  if (position.col != place.Left + cursor.Col - 1 || position.row != terminalRow - 1) std::abort();
}

int LinesScrolledOff(int, const VTermScreenCell*, void*) { std::abort(); }

// ---- The steps of an input.

int CellOf(uint8_t high, uint8_t low) { return ((high & 0x1F) << 8 | low) % ScreenCells; }

// Four bytes a, b, c, d; the top three bits of a say what the step does.
// Returns true when the step asks for a flush (d == FFh for a full one).
bool TakeStep(Screen& screen, const uint8_t* step, bool& full) {
  uint8_t a = step[0], b = step[1], c = step[2], d = step[3];
  int cell = CellOf(a, b);
  switch (a >> 5) {
    case 0:  // a cell written over as it is: a pair it was half of stays broken
      screen.Texts[cell] = CellText();
      PutByte(screen, cell, c, d);
      return false;
    case 1:  // a cell written by the screen's own operations
      MakePlain(screen, cell);
      PutByte(screen, cell, c, d);
      return false;
    case 2: {  // a character of one column, with its combining marks
      // Marks on the last column are left out: libvterm drops a mark that
      // comes after a character whose wrap is pending when it reads the two
      // as separate texts (as it does once ESC ( B, part of xterm's sgr0,
      // has chosen the ASCII set) and shows it on the next row; xterm keeps
      // it on its character.
      int texts = cell % ScreenColumns == ScreenColumns - 1 ? MarklessTexts
                                                            : sizeof NarrowTexts / sizeof *NarrowTexts;
      MakePlain(screen, cell);
      PutByte(screen, cell, '?', d);
      screen.Texts[cell] = TextOf(CellKind::Narrow, NarrowTexts[c % texts]);
      return false;
    }
    case 3:  // a double-width character over this cell and the next
      if (cell % ScreenColumns == ScreenColumns - 1) return false;
      MakePlain(screen, cell);
      MakePlain(screen, cell + 1);
      PutByte(screen, cell, '?', d);
      PutByte(screen, cell + 1, '?', (c & 0x80) ? d ^ 0x08 : d);
      screen.Texts[cell] = TextOf(CellKind::WideLeft, WideTexts[c % (sizeof WideTexts / sizeof *WideTexts)]);
      screen.Texts[cell + 1] = TextOf(CellKind::WideRight);
      return false;
    case 4: {  // a block moved up or down, whole rows when c >= 80h
      int left = (c & 0x80) ? 1 : b % ScreenColumns + 1;
      int right = (c & 0x80) ? ScreenColumns : left + c % (ScreenColumns - left + 1);
      int top = (a & 0x1F) % ScreenRows + 1;
      int bottom = top + (d & 0x0F) % (ScreenRows - top + 1);
      int by = ((d >> 4) & 7) + 1;
      int toTop = std::clamp((d & 0x80) ? top - by : top + by, 1, ScreenRows - (bottom - top));
      MoveBlock(screen, left, top, right, bottom, toTop);
      return false;
    }
    case 5: {  // a run of one character in one attribute, as a frame or the shading
      static constexpr uint8_t RunCharacters[4] = {' ', 0xB0, 0xCD, 'x'};
      int row = (a & 0x1F) % ScreenRows + 1, col = b % ScreenColumns + 1;
      int end = std::min(ScreenColumns, col + (c & 0x3F));
      for (int at = col; at <= end; ++at) {
        int runCell = (row - 1) * ScreenColumns + at - 1;
        MakePlain(screen, runCell);
        PutByte(screen, runCell, RunCharacters[c >> 6], d);
      }
      return false;
    }
    case 6:  // the cursor moved and shaped, then a flush
      screen.Cursor.Col = static_cast<uint8_t>(b % ScreenColumns + 1);
      screen.Cursor.Row = static_cast<uint8_t>((a & 0x1F) % ScreenRows + 1);
      screen.Cursor.Start = c & 0x0F;
      screen.Cursor.End = c >> 4;
      full = d == 0xFF;
      return true;
    default:  // a flush, after noise on the terminal for a full one
      full = d == 0xFF;
      return true;
  }
}

}  // namespace

// Input: a byte picking the terminal, a byte whose low six bits say which
// parts of the start-up check the terminal showed and whose top two pick
// the size (80 x 25, 80 x 24, 80 x 23, 100 x 30), then steps of four bytes
// (TakeStep). Every eighth step flushes too, and the end. Steps after the
// 256th are not taken.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int kind = data[0] % KindCount;
  int variation = data[1] % VariationCount;
  int sizeIndex = data[1] >> 6;
  const TerminalCapabilities& caps = CapabilitiesOf(kind, variation);
  auto shown = std::make_unique<TerminalShows>(FreshShown(kind * VariationCount + variation, sizeIndex));
  const ImagePlacement& place = shown->Place;
  auto screen = std::make_unique<Screen>();
  for (int i = 0; i < ScreenCells; ++i) PutByte(*screen, i, ' ', 0x07);

  VTerm* term = vterm_new(place.Rows, place.Columns);
  vterm_set_utf8(term, Kinds[kind].Utf8 ? 1 : 0);
  VTermScreen* vscreen = vterm_obtain_screen(term);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks all{};
    all.sb_pushline = &LinesScrolledOff;
    return all;
  }();
  vterm_screen_set_callbacks(vscreen, &callbacks, nullptr);
  vterm_screen_reset(vscreen, 1);

  auto flush = [&](bool full) {
    if (full) {
      static const char noise[] = "\x1b[0;1;5;7;35;42m\x1b[2J\x1b[12;40Hnoise\x1b[?25l";
      vterm_input_write(term, noise, sizeof noise - 1);
    }
    std::string bytes =
        FlushScreenChanges(caps, screen->Video, screen->Cursor, full, *shown, screen->Texts, screen->Moves);
    screen->Moves.clear();
    if (!caps.Utf8 && std::any_of(bytes.begin(), bytes.end(), [](char byte) { return (byte & 0x80) != 0; }))
      std::abort();  // an 8-bit terminal would take it for a control
    vterm_input_write(term, bytes.data(), bytes.size());
    CheckShows(term, caps, place, *screen);
  };
  flush(false);
  size_t steps = 0;
  constexpr size_t MostSteps = 256;  // longer inputs add time, not cases
  for (size_t at = 2; at + 4 <= size && steps < MostSteps; at += 4, ++steps) {
    bool full = false;
    if (TakeStep(*screen, data + at, full)) flush(full);
    else if (steps % 8 == 7) flush(false);
  }
  flush(false);
  vterm_free(term);
  return 0;
}
