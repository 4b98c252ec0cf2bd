#include "platform/terminal_output.h"

#include <algorithm>
#include <string_view>

#include "platform/code_page_437.h"

namespace {

// ---------------------------------------------------------------------------
// Turning cells into bytes

// How one attribute is drawn: the terminal modes and colours it needs.
struct Pen {
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
  bool Blank = false;  // characters not shown (monochrome, foreground = background)
  int Foreground = -1;  // index into Foreground; -1 terminal default
  int Background = -1;  // index into Background; -1 terminal default
};

// Brightness (0-255) of the 16 PC colours, for the monochrome mapping.
constexpr int Brightness[16] = {0, 19, 100, 119, 51, 70, 100, 170, 85, 104, 185, 214, 136, 155, 236, 255};

Pen MonochromePenOf(const TerminalCapabilities& caps, uint8_t attribute) {
  int fore = attribute & 0x0F;
  int back = (attribute >> 4) & 0x07;
  Pen pen;
  pen.Reverse = !caps.Reverse.empty() && Brightness[back] > Brightness[fore];
  pen.Bold = !caps.Bold.empty() && !pen.Reverse && fore > 8;
  pen.Blank = fore == back;
  pen.Blink = !caps.Blink.empty() && (attribute & 0x80) != 0;
  return pen;
}

Pen PenOf(const TerminalCapabilities& caps, uint8_t attribute) {
  if (caps.Monochrome) return MonochromePenOf(caps, attribute);
  Pen pen;
  int fore = attribute & 0x0F;
  pen.Bold = caps.BrightByBold && fore >= 8;
  pen.Foreground = caps.BrightByBold ? fore & 7 : fore;
  pen.Background = (attribute >> 4) & 0x07;
  pen.Blink = !caps.Blink.empty() && (attribute & 0x80) != 0;
  return pen;
}

// The bytes that change the terminal's pen from attribute `from` (-1
// unknown) to attribute `to`. Modes can only be switched off all at once.
std::string PenChange(const TerminalCapabilities& caps, int from, uint8_t to) {
  if (from == to) return std::string();
  Pen target = PenOf(caps, to);
  Pen now = from < 0 ? Pen() : PenOf(caps, static_cast<uint8_t>(from));
  std::string bytes;
  if (from < 0 || (now.Bold && !target.Bold) || (now.Blink && !target.Blink) ||
      (now.Reverse && !target.Reverse)) {
    bytes = caps.ResetAttributes;
    now = Pen();
  }
  if (target.Bold && !now.Bold) bytes += caps.Bold;
  if (target.Blink && !now.Blink) bytes += caps.Blink;
  if (target.Reverse && !now.Reverse) bytes += caps.Reverse;
  if (target.Foreground >= 0 && target.Foreground != now.Foreground) bytes += caps.Foreground[target.Foreground];
  if (target.Background >= 0 && target.Background != now.Background) bytes += caps.Background[target.Background];
  return bytes;
}

// The output of one flush and where it leaves the terminal.
struct Output {
  const TerminalCapabilities& Caps;
  std::string Bytes;
  int Col;        // cursor column 1-80; 0 unknown
  int Row;        // cursor row 1-25; 0 unknown (always 1 on a console line)
  int Attribute;  // -1 unknown
  bool Console;   // only the current line, no row addressing
};

// Where a terminal wraps at once when its last column is written, the wrap
// could scroll on the bottom row or on a console line.
bool WrapMayScroll(const Output& out, int col, int row) {
  const TerminalCapabilities& caps = out.Caps;
  return col == ScreenColumns && caps.AutoMargins && !caps.LastColumnWrapDelayed &&
         (row == ScreenRows || out.Console);
}

// A cell whose wrap may scroll, on a terminal without a way to stop the
// wrap, is left out.
bool CellLeftOut(const Output& out, int col, int row) {
  return WrapMayScroll(out, col, row) && out.Caps.AutoMarginsOff.empty();
}

// ---------------------------------------------------------------------------
// Cells that carry a character beyond code page 437 (VideoText)

// The text a cell of a row shows in place of its byte: a character (with
// its combining marks) of one column, or a double-width character whose
// second half is the next cell and fits before the last column. Null for a
// plain cell, a second half and a pair that does not fit (their stand-in
// bytes are shown).
const CellText* ShownText(const CellText* textRow, int col) {
  if (textRow == nullptr) return nullptr;
  const CellText& text = textRow[col - 1];
  if (text.Kind == CellKind::Narrow && text.Length > 0) return &text;
  if (text.Kind == CellKind::WideLeft && text.Length > 0 && col + 1 < ScreenColumns &&
      textRow[col].Kind == CellKind::WideRight)
    return &text;
  return nullptr;
}

bool IsWideStart(const CellText* textRow, int col) {
  const CellText* text = ShownText(textRow, col);
  return text != nullptr && text->Kind == CellKind::WideLeft;
}

// The cells of a row to write: those that differ from what the terminal
// shows, and both cells of a double-width character (shown or to be shown)
// when either of them differs, since a terminal blanks the whole character
// when one half is written over.
void MarkChangedCells(const uint8_t* videoRow, const uint8_t* shownRow, const CellText* textRow,
                      const CellText* shownTextRow, bool everything, bool* changed) {
  for (int col = 1; col <= ScreenColumns; ++col) {
    int at = (col - 1) * 2;
    changed[col] = everything || videoRow[at] != shownRow[at] || videoRow[at + 1] != shownRow[at + 1] ||
                   (textRow != nullptr && !SameCellText(textRow[col - 1], shownTextRow[col - 1]));
  }
  if (textRow == nullptr) return;
  for (int col = 1; col < ScreenColumns; ++col) {
    bool pair = IsWideStart(textRow, col) || IsWideStart(shownTextRow, col);
    if (pair && (changed[col] || changed[col + 1])) changed[col] = changed[col + 1] = true;
  }
}

// True when a cell in columns first..last - 1 shows a text: those cells
// cannot be rewritten byte by byte to reach a later one.
bool TextBetween(const CellText* textRow, int first, int last) {
  if (textRow == nullptr) return false;
  for (int col = first; col < last; ++col)
    if (textRow[col - 1].Kind != CellKind::Plain) return true;
  return false;
}

// ---------------------------------------------------------------------------

// Writes one cell at the cursor, which stands on (col, row); a wrap that
// may scroll is stopped by switching auto margins off around it. A cell
// with a text shows it; a double-width one advances the cursor two columns.
void PutCell(Output& out, int col, int row, uint8_t character, uint8_t attribute,
             const CellText* text = nullptr) {
  const TerminalCapabilities& caps = out.Caps;
  if (CellLeftOut(out, col, row)) return;
  out.Bytes += PenChange(caps, out.Attribute, attribute);
  out.Attribute = attribute;
  if (text != nullptr) {
    bool wide = text->Kind == CellKind::WideLeft;
    if (PenOf(caps, attribute).Blank) out.Bytes += wide ? "  " : " ";
    else out.Bytes.append(text->Bytes, text->Length);
    out.Col = col + (wide ? 2 : 1);
    return;
  }
  const char* glyph = PenOf(caps, attribute).Blank ? " " : Cp437Glyph(character);
  if (WrapMayScroll(out, col, row)) {
    out.Bytes += caps.AutoMarginsOff + glyph + caps.AutoMarginsOn;
  } else {
    out.Bytes += glyph;
  }
  bool lastColumn = col == ScreenColumns;
  out.Col = lastColumn ? 0 : col + 1;
  if (lastColumn && !out.Console) out.Row = 0;
}

// The shortest move of the cursor to (col, row); false when none can reach
// it (a console line on a terminal without column moves).
bool FindMove(const Output& out, int col, int row, std::string& move) {
  const TerminalCapabilities& caps = out.Caps;
  move.clear();
  if (out.Col == col && out.Row == row) return true;
  bool found = false;
  auto offer = [&](const std::string& candidate) {
    if (!found || candidate.size() < move.size()) move = candidate;
    found = true;
  };
  if (!out.Console) offer(caps.MoveTo[row - 1][col - 1]);
  if (out.Console || (out.Row == row && out.Row != 0)) {
    if (out.Col != 0 && col > out.Col && !caps.RightBy[col - out.Col].empty()) offer(caps.RightBy[col - out.Col]);
    if (!caps.ColumnTo[col - 1].empty()) offer(caps.ColumnTo[col - 1]);
    if (col == 1) offer(caps.CarriageReturn);
    if (col > 1 && !caps.RightBy[col - 1].empty()) offer(caps.CarriageReturn + caps.RightBy[col - 1]);
  }
  return found;
}

// Rewriting at most this many unchanged cells may replace a move.
constexpr int LongestRewrite = 8;

// The bytes that rewrite cells out.Col .. col - 1 of videoRow, then set
// the pen for attribute `next`.
std::string Rewrite(const Output& out, const uint8_t* videoRow, int col, int row, uint8_t next) {
  Output scratch{out.Caps, std::string(), out.Col, out.Row, out.Attribute, out.Console};
  for (int at = out.Col; at < col; ++at) PutCell(scratch, at, row, videoRow[(at - 1) * 2], videoRow[(at - 1) * 2 + 1]);
  return scratch.Bytes + PenChange(out.Caps, scratch.Attribute, next);
}

// Brings the cursor to (col, row) of videoRow, by a move or by rewriting
// the unchanged cells before it on the same line, whichever is shorter.
void ReachCell(Output& out, const uint8_t* videoRow, int col, int row, const CellText* textRow = nullptr) {
  std::string move;
  bool movable = FindMove(out, col, row, move);
  if (movable && move.empty()) return;
  bool sameLine = out.Console || out.Row == row;
  if (!movable && out.Col == 0) {  // a console line without column moves
    out.Bytes += out.Caps.CarriageReturn;
    out.Col = 1;
    if (col == 1) return;
  }
  bool canRewrite = sameLine && out.Col != 0 && out.Col < col && (!movable || col - out.Col <= LongestRewrite) &&
                    !TextBetween(textRow, out.Col, col);
  uint8_t next = videoRow[(col - 1) * 2 + 1];
  if (canRewrite) {
    std::string rewrite = Rewrite(out, videoRow, col, row, next);
    if (!movable || rewrite.size() <= move.size() + PenChange(out.Caps, out.Attribute, next).size()) {
      for (int at = out.Col; at < col; ++at) PutCell(out, at, row, videoRow[(at - 1) * 2], videoRow[(at - 1) * 2 + 1]);
      return;
    }
  }
  out.Bytes += move;
  out.Col = col;
  out.Row = row;
}

// Writes the cells of one row that differ from shownRow (all of them when
// everything is written) and brings shownRow up to date; with textRow, also
// what the cells carry beyond code page 437 (shownTextRow likewise).
void WriteRowChanges(Output& out, const uint8_t* videoRow, uint8_t* shownRow, int row, bool everything,
                     const CellText* textRow = nullptr, CellText* shownTextRow = nullptr) {
  bool changed[ScreenColumns + 1];
  MarkChangedCells(videoRow, shownRow, textRow, shownTextRow, everything, changed);
  for (int col = 1; col <= ScreenColumns; ++col) {
    int at = (col - 1) * 2;
    if (!changed[col]) continue;
    const CellText* text = ShownText(textRow, col);
    if (!CellLeftOut(out, col, row)) {
      ReachCell(out, videoRow, col, row, textRow);
      PutCell(out, col, row, videoRow[at], videoRow[at + 1], text);
    }
    shownRow[at] = videoRow[at];
    shownRow[at + 1] = videoRow[at + 1];
    if (textRow != nullptr) shownTextRow[col - 1] = textRow[col - 1];
    if (text != nullptr && text->Kind == CellKind::WideLeft) {  // its second half is written too
      ++col;
      shownRow[at + 2] = videoRow[at + 2];
      shownRow[at + 3] = videoRow[at + 3];
      shownTextRow[col - 1] = textRow[col - 1];
    }
  }
}

void StartRepaint(Output& out, TerminalShows& shown) {
  out.Bytes += out.Caps.ResetAttributes + out.Caps.Clear;
  out.Attribute = -1;
  bool homed = !out.Caps.Clear.empty();
  out.Col = homed ? 1 : 0;
  out.Row = homed ? 1 : 0;
  shown.LookKnown = false;
}

// Moves a visible cursor to the hardware cursor and gives it its look.
void PlaceCursor(Output& out, const CursorRecord& cursor, TerminalShows& shown) {
  const TerminalCapabilities& caps = out.Caps;
  CursorLook look = LookOfCursor(cursor);
  if (look != CursorLook::Hidden) {
    int col = std::clamp<int>(cursor.Col, 1, ScreenColumns);
    int row = std::clamp<int>(cursor.Row, 1, ScreenRows);
    std::string move;
    FindMove(out, col, row, move);
    out.Bytes += move;
    out.Col = col;
    out.Row = row;
  }
  if (shown.LookKnown && shown.Look == look) return;
  if (look == CursorLook::Hidden) {
    out.Bytes += caps.HideCursor;
  } else {
    if (!shown.LookKnown || shown.Look == CursorLook::Hidden) out.Bytes += caps.ShowCursor;
    out.Bytes += look == CursorLook::Block ? caps.BlockCursor : caps.UnderlineCursor;
  }
  shown.LookKnown = true;
  shown.Look = look;
}

}  // namespace

std::string FlushScreenChanges(const TerminalCapabilities& caps, const uint8_t* video,
                               const CursorRecord& cursor, bool fullRepaint, TerminalShows& shown,
                               const CellText* texts) {
  Output out{caps, std::string(), shown.CursorCol, shown.CursorRow, shown.Attribute, false};
  bool everything = fullRepaint || !shown.Valid;
  if (everything) StartRepaint(out, shown);
  for (int row = 1; row <= ScreenRows; ++row) {
    int start = (row - 1) * ScreenColumns * 2;
    int firstCell = (row - 1) * ScreenColumns;
    WriteRowChanges(out, video + start, shown.Cells + start, row, everything,
                    texts == nullptr ? nullptr : texts + firstCell, shown.Texts + firstCell);
  }
  PlaceCursor(out, cursor, shown);
  shown.Valid = true;
  shown.CursorCol = out.Col;
  shown.CursorRow = out.Row;
  shown.Attribute = out.Attribute;
  return out.Bytes;
}

std::string FlushRowAtCurrentLine(const TerminalCapabilities& caps, const uint8_t* video, int row,
                                  uint8_t* shownRow, int cursorCol) {
  Output out{caps, std::string(), 0, 1, -1, true};
  WriteRowChanges(out, video + (row - 1) * ScreenColumns * 2, shownRow, 1, false);
  if (out.Attribute >= 0) out.Bytes += caps.ResetAttributes;
  if (cursorCol >= 1 && cursorCol <= ScreenColumns) {
    std::string move;
    if (!FindMove(out, cursorCol, 1, move)) move = caps.CarriageReturn;  // no column moves at all
    out.Bytes += move;
  }
  return out.Bytes;
}
