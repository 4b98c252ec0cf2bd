// The refresher's flush: the cells of the video memory that differ from
// what the terminal shows, written with the fewest moves it finds, runs
// repeated, double-width characters kept whole. The pen, the placement and
// the scrolls have files of their own (refresher.h).
#include "platform/terminal/terminal_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/terminal/ascii_glyphs.h"
#include "platform/terminal/code_page_437.h"
#include "platform/terminal/refresher.h"

namespace refresher {

namespace {

// Where the cursor stands after cells up to column col of row were written.
// After the last column it is still on its row where the row is whole and
// the terminal goes on beyond the image or showed that it holds the wrap;
// elsewhere it is unknown: a terminal may wrap at once, hold the wrap or
// not wrap at all.
void CursorAfterWriting(Output& out, int col) {
  if (col < ScreenColumns) {
    out.Col = col + 1;
    return;
  }
  bool beyondImage = out.Place.Left + ScreenColumns < out.Place.Columns;
  if (!out.Console && out.RowWhole && (beyondImage || out.Caps.WrapProven)) {
    out.Col = PastLastColumn;
    return;
  }
  out.Col = 0;
  if (!out.Console) out.Row = 0;
}

// A glyph of a width not proven may have moved the cursor off its count.
void NoteGlyphWidth(Output& out, uint8_t character, bool text) {
  if (text || !out.Caps.NarrowProven[character]) out.RowWhole = false;
}

const std::string& ColumnMoveOf(const Output& out, int col) {
  return out.Place.OwnMoves ? out.Place.ColumnTo[col - 1] : out.Caps.ColumnTo[col - 1];
}

// Writing the terminal's last column of its bottom row (or of a console
// line) scrolls where the terminal wraps at once; only a terminal that
// showed at start-up that the cursor stays there is written to freely.
bool WrapMayScroll(const Output& out, int col, int row) {
  const ImagePlacement& place = out.Place;
  bool lastColumn = col == ScreenColumns && place.Left + ScreenColumns >= place.Columns;
  bool lastRow = out.Console || TerminalRowOf(place, row) >= place.Rows;
  return lastColumn && lastRow && !out.Caps.WrapProven;
}

// Glyphs in a locale that is not UTF-8

// Appends the glyph of character: its UTF-8, or one ASCII byte with the
// alternate character set switched on or off as the glyph needs.
void AppendGlyph(Output& out, uint8_t character) {
  const TerminalCapabilities& caps = out.Caps;
  if (caps.Utf8) {
    out.Bytes += Cp437Glyph(character);
    return;
  }
  AsciiGlyph glyph = AsciiGlyphOf(caps, character);
  int wanted = glyph.Alternate ? 1 : 0;
  if (out.Charset != wanted)
    out.Bytes += glyph.Alternate ? caps.EnterAlternateCharset : caps.LeaveAlternateCharset;
  out.Charset = wanted;
  out.Bytes += glyph.Byte;
}

// A reset of the attributes may switch the alternate character set off too
// (a combined one only by what it sends besides the attributes).
void NoteAttributeReset(Output& out, const std::string& penChange) {
  const TerminalCapabilities& caps = out.Caps;
  const std::string& reset = caps.CombinedAttributes ? caps.ResetExtra : caps.ResetAttributes;
  if (out.Charset == 1 && !reset.empty() && penChange.compare(0, reset.size(), reset) == 0) out.Charset = -1;
}

void LeaveAlternateCharset(Output& out) {
  if (out.Charset != 0) out.Bytes += out.Caps.LeaveAlternateCharset;
  out.Charset = 0;
}

// A cell whose wrap may scroll, on a terminal without a way to stop the
// wrap, is left out.
bool CellLeftOut(const Output& out, int col, int row) {
  return WrapMayScroll(out, col, row) && out.Caps.AutoMarginsOff.empty();
}

// A blank cell shows nothing but its background: written with the pen in
// use where that pen gives the same background, it looks the same, and
// cells that differ only so need no writing.
bool IsBlank(uint8_t character) { return character == ' ' || character == 0; }

bool BlankAlike(const TerminalCapabilities& caps, int from, uint8_t to, uint8_t character) {
  if (from < 0 || !IsBlank(character)) return false;
  Pen now = PenOf(caps, static_cast<uint8_t>(from));
  Pen wanted = PenOf(caps, to);
  if (now.Reverse != wanted.Reverse) return false;
  if (now.Reverse) return now.Foreground == wanted.Foreground && now.Bold == wanted.Bold;
  return now.Background == wanted.Background;
}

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
void MarkChangedCells(const TerminalCapabilities& caps, const uint8_t* videoRow, const uint8_t* shownRow,
                      const CellText* textRow, const CellText* shownTextRow, bool everything, bool* changed) {
  for (int col = 1; col <= ScreenColumns; ++col) {
    int at = (col - 1) * 2;
    bool textChanged = textRow != nullptr && !SameCellText(textRow[col - 1], shownTextRow[col - 1]);
    bool cellChanged = videoRow[at] != shownRow[at] || videoRow[at + 1] != shownRow[at + 1];
    if (cellChanged && !textChanged && IsBlank(videoRow[at]) && IsBlank(shownRow[at]) &&
        BlankAlike(caps, shownRow[at + 1], videoRow[at + 1], videoRow[at]))
      cellChanged = false;
    changed[col] = everything || cellChanged || textChanged;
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

// Writes one cell at the cursor, which stands on (col, row); a wrap that
// may scroll is stopped by switching auto margins off around it. A cell
// with a text shows it; a double-width one advances the cursor two columns.
void PutCell(Output& out, int col, int row, uint8_t character, uint8_t attribute,
             const CellText* text = nullptr) {
  const TerminalCapabilities& caps = out.Caps;
  if (CellLeftOut(out, col, row)) return;
  if (out.Attribute != attribute &&
      (text != nullptr || !BlankAlike(caps, out.Attribute, attribute, character))) {
    std::string penChange = PenChange(caps, out.Attribute, attribute);
    NoteAttributeReset(out, penChange);
    out.Bytes += penChange;
    out.Attribute = attribute;
  }
  if (text != nullptr) {
    bool wide = text->Kind == CellKind::WideLeft;
    if (PenOf(caps, attribute).Blank) out.Bytes += wide ? "  " : " ";
    else out.Bytes.append(text->Bytes, text->Length);
    NoteGlyphWidth(out, character, true);
    out.Col = col + (wide ? 2 : 1);
    return;
  }
  uint8_t shown = PenOf(caps, attribute).Blank ? ' ' : character;
  NoteGlyphWidth(out, shown, false);
  if (WrapMayScroll(out, col, row)) {
    out.Bytes += caps.AutoMarginsOff;
    AppendGlyph(out, shown);
    out.Bytes += caps.AutoMarginsOn;
  } else {
    AppendGlyph(out, shown);
  }
  CursorAfterWriting(out, col);
}

// Rows below the cursor's that a line feed reaches (rows left out on a
// short terminal are skipped); 0 when row is none of them.
int LineFeedsTo(const Output& out, int row) {
  if (out.Console || out.Row == 0 || out.Col == 0 || !out.RowWhole || out.Caps.LineDown.empty()) return 0;
  int down = TerminalRowOf(out.Place, row) - TerminalRowOf(out.Place, out.Row);
  return down >= 1 && down <= 3 ? down : 0;
}

// A row that filled the last column goes on to the next by the wrap where it carries
// on, the image spans the terminal and every glyph of the row had its proven width.
bool WrapCarriesTo(const Output& out, int col, int row) {
  return col == 1 && out.Col == PastLastColumn && out.RowWhole && out.Caps.WrapCarriesOn &&
         out.Place.Left == 0 && out.Place.Columns == ScreenColumns && LineFeedsTo(out, row) == 1;
}

// The shortest move of the cursor to (col, row); false when none can reach
// it (a console line on a terminal without column moves). absolute: the
// move found is a move to the cell.
bool FindMove(const Output& out, int col, int row, std::string& move, bool* absolute = nullptr) {
  const TerminalCapabilities& caps = out.Caps;
  move.clear();
  if (absolute != nullptr) *absolute = false;
  if (out.Col == col && out.Row == row) return true;
  bool found = false;
  auto offer = [&](const std::string& candidate) {
    if (!found || candidate.size() < move.size()) {
      move = candidate;
      if (absolute != nullptr) *absolute = false;
    }
    found = true;
  };
  if (!out.Console) {
    offer(MoveOf(out, col, row));
    if (absolute != nullptr) *absolute = true;
  }
  // Down a few rows by line feeds, from a row whose cursor is certain.
  if (int down = LineFeedsTo(out, row); down > 0 && out.Place.Left == 0) {
    std::string feeds = caps.CarriageReturn;
    for (int line = 0; line < down; ++line) feeds += caps.LineDown;
    if (col == 1) offer(feeds);
    else if (!caps.RightBy[col - 1].empty()) offer(feeds + caps.RightBy[col - 1]);
  }
  if (out.Console || (out.Row == row && out.Row != 0)) {
    if (out.Col != 0 && col > out.Col && !caps.RightBy[col - out.Col].empty())
      offer(caps.RightBy[col - out.Col]);
    if (!ColumnMoveOf(out, col).empty()) offer(ColumnMoveOf(out, col));
    bool imageAtLeftEdge = out.Place.Left == 0;  // a carriage return reaches image column 1
    if (imageAtLeftEdge && col == 1) offer(caps.CarriageReturn);
    if (imageAtLeftEdge && col > 1 && !caps.RightBy[col - 1].empty())
      offer(caps.CarriageReturn + caps.RightBy[col - 1]);
  }
  return found;
}

// Rewriting at most this many unchanged cells may replace a move.
constexpr int LongestRewrite = 8;

// The bytes that rewrite cells out.Col .. col - 1 of videoRow, then set
// the pen for attribute `next`.
std::string Rewrite(const Output& out, const uint8_t* videoRow, int col, int row, uint8_t next) {
  Output scratch{out.Caps,    std::string(), out.Col,     out.Row,     out.Attribute,
                 out.Console, out.Place,     out.Charset, out.RowWhole};
  for (int at = out.Col; at < col; ++at)
    PutCell(scratch, at, row, videoRow[(at - 1) * 2], videoRow[(at - 1) * 2 + 1]);
  return scratch.Bytes + PenChange(out.Caps, scratch.Attribute, next);
}

// Brings the cursor to (col, row) of videoRow, by a move or by rewriting
// the unchanged cells before it on the same line, whichever is shorter.
void ReachCell(Output& out, const uint8_t* videoRow, int col, int row, const CellText* textRow = nullptr) {
  if (WrapCarriesTo(out, col, row)) {
    out.Col = 1;
    out.Row = row;
    return;
  }
  std::string move;
  bool absolute = false;
  bool movable = FindMove(out, col, row, move, &absolute);
  if (movable && move.empty()) return;
  bool sameLine = out.Console || out.Row == row;
  if (!movable && out.Col == 0) {  // a console line without column moves
    out.Bytes += out.Caps.CarriageReturn;
    out.Col = 1;
    if (col == 1) return;
  }
  bool canRewrite = sameLine && out.Col != 0 && out.Col < col &&
                    (!movable || col - out.Col <= LongestRewrite) && !TextBetween(textRow, out.Col, col);
  uint8_t next = videoRow[(col - 1) * 2 + 1];
  if (canRewrite) {
    std::string rewrite = Rewrite(out, videoRow, col, row, next);
    if (!movable || rewrite.size() <= move.size() + PenChange(out.Caps, out.Attribute, next).size()) {
      for (int at = out.Col; at < col; ++at)
        PutCell(out, at, row, videoRow[(at - 1) * 2], videoRow[(at - 1) * 2 + 1]);
      return;
    }
  }
  out.Bytes += move;
  out.Col = col;
  out.Row = row;
  if (absolute) out.RowWhole = true;
}

// Repeats

bool SameCell(const uint8_t* videoRow, int col, int other) {
  return std::memcmp(videoRow + (col - 1) * 2, videoRow + (other - 1) * 2, 2) == 0;
}

bool NeedsWriting(const uint8_t* videoRow, const uint8_t* shownRow, int col, bool everything) {
  return everything || std::memcmp(videoRow + (col - 1) * 2, shownRow + (col - 1) * 2, 2) != 0;
}

// Bytes of a cell's glyph as it goes out.
size_t GlyphSize(const TerminalCapabilities& caps, uint8_t character, uint8_t attribute) {
  if (PenOf(caps, attribute).Blank || !caps.Utf8) return 1;
  return std::strlen(Cp437Glyph(character));
}

// The last column of the run of cells equal to cell col that a repeat
// should write (col itself when a repeat saves nothing): up to the last
// cell of the run that needs writing, never a cell whose wrap may scroll.
int RepeatRunEnd(const Output& out, const uint8_t* videoRow, const uint8_t* shownRow, int col, int row,
                 bool everything) {
  const TerminalCapabilities& caps = out.Caps;
  if (!caps.RepeatLast.Present) return col;
  int last = col;
  for (int next = col + 1; next <= ScreenColumns && SameCell(videoRow, col, next); ++next) {
    if (WrapMayScroll(out, next, row)) break;
    if (NeedsWriting(videoRow, shownRow, next, everything)) last = next;
  }
  // Some emulators (libvterm) hold a wrap after a repeat that ends one
  // before the terminal's last column, as if it had reached it.
  if (out.Place.Left + last == out.Place.Columns - 1) --last;
  if (last <= col) return col;
  int more = last - col;
  size_t glyph = GlyphSize(caps, videoRow[(col - 1) * 2], videoRow[(col - 1) * 2 + 1]);
  return glyph * static_cast<size_t>(more) > caps.RepeatLast.With(more).size() ? last : col;
}

// The end of a run from col to last cut before the first cell that carries
// a character beyond code page 437: such cells go out one by one.
int PlainRunEnd(const CellText* textRow, int col, int last) {
  if (textRow == nullptr) return last;
  for (int at = col; at <= last; ++at)
    if (textRow[at - 1].Kind != CellKind::Plain) return at - 1;
  return last;
}

// Writes cell col and repeats it up to column last; the cursor stands on col.
void PutRun(Output& out, const uint8_t* videoRow, int col, int last, int row) {
  PutCell(out, col, row, videoRow[(col - 1) * 2], videoRow[(col - 1) * 2 + 1]);
  out.Bytes += out.Caps.RepeatLast.With(last - col);
  CursorAfterWriting(out, last);
}

// Writes the cells of one row that differ from shownRow (all of them when
// everything is written) and brings shownRow up to date; with textRow, also
// what the cells carry beyond code page 437 (shownTextRow likewise).
void WriteRowChanges(Output& out, const uint8_t* videoRow, uint8_t* shownRow, int row, bool everything,
                     const CellText* textRow = nullptr, CellText* shownTextRow = nullptr) {
  bool changed[ScreenColumns + 1];
  MarkChangedCells(out.Caps, videoRow, shownRow, textRow, shownTextRow, everything, changed);
  for (int col = 1; col <= ScreenColumns; ++col) {
    int at = (col - 1) * 2;
    if (!changed[col]) {  // the same, or a blank that looks the same
      shownRow[at] = videoRow[at];
      shownRow[at + 1] = videoRow[at + 1];
      continue;
    }
    const CellText* text = out.Caps.Utf8 ? ShownText(textRow, col) : nullptr;  // else the stand-in
    if (!CellLeftOut(out, col, row)) {
      ReachCell(out, videoRow, col, row, textRow);
      int last = text == nullptr
                     ? PlainRunEnd(textRow, col, RepeatRunEnd(out, videoRow, shownRow, col, row, everything))
                     : col;
      if (last > col) {
        PutRun(out, videoRow, col, last, row);
        std::memcpy(shownRow + at, videoRow + at, static_cast<size_t>(last - col + 1) * 2);
        if (textRow != nullptr) std::copy(textRow + col - 1, textRow + last, shownTextRow + col - 1);
        col = last;
        continue;
      }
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
  out.Attribute = PenReset;
  if (!out.Caps.Utf8) {  // the character sets as garbage may have left them: set up again
    out.Bytes += out.Caps.EnableAlternateCharset;
    out.Charset = -1;
  }
  bool homed = !out.Caps.Clear.empty() && out.Place.Left == 0 && out.Place.Top == 0;
  out.Col = homed ? 1 : 0;
  out.Row = homed ? 1 : 0;
  out.RowWhole = homed;
  // A repaint over what was shown (Ctrl-L after garbage) sets the cursor's
  // look again; a first paint keeps the look the session knows.
  if (shown.Valid) shown.LookKnown = false;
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

}  // namespace refresher

using namespace refresher;

std::string FlushScreenChanges(const TerminalCapabilities& caps, const uint8_t* video,
                               const CursorRecord& cursor, bool fullRepaint, TerminalShows& shown,
                               const CellText* texts, const std::vector<BlockMove>& moves) {
  Output out{caps, std::string(), shown.CursorCol, shown.CursorRow, shown.Attribute, false, shown.Place, 0};
  bool everything = fullRepaint || !shown.Valid;
  if (everything) {
    StartRepaint(out, shown);
  } else {
    for (const BlockMove& move : moves) ScrollBlock(out, video, shown, move);
  }
  for (int row = 1; row <= ScreenRows; ++row) {
    int start = (row - 1) * ScreenColumns * 2;
    int firstCell = (row - 1) * ScreenColumns;
    const CellText* textRow = texts == nullptr ? nullptr : texts + firstCell;
    if (RowShown(shown.Place, row)) {
      WriteRowChanges(out, video + start, shown.Cells + start, row, everything, textRow,
                      shown.Texts + firstCell);
    } else {
      std::copy_n(video + start, ScreenColumns * 2, shown.Cells + start);
      if (textRow != nullptr) std::copy_n(textRow, ScreenColumns, shown.Texts + firstCell);
    }
  }
  LeaveAlternateCharset(out);
  PlaceCursor(out, cursor, shown);
  shown.Valid = true;
  bool known = out.Col != PastLastColumn;  // the session knows a cell or nothing
  shown.CursorCol = known ? out.Col : 0;
  shown.CursorRow = known ? out.Row : 0;
  shown.Attribute = out.Attribute;
  return out.Bytes;
}

std::string FlushRowAtCurrentLine(const TerminalCapabilities& caps, const uint8_t* video, int row,
                                  uint8_t* shownRow, int cursorCol) {
  Output out{caps, std::string(), 0, 1, -1, true, TopLeftCorner, 0};
  WriteRowChanges(out, video + (row - 1) * ScreenColumns * 2, shownRow, 1, false);
  LeaveAlternateCharset(out);
  if (out.Attribute >= 0) out.Bytes += caps.ResetAttributes;
  if (cursorCol >= 1 && cursorCol <= ScreenColumns) {
    std::string move;
    if (!FindMove(out, cursorCol, 1, move)) move = caps.CarriageReturn;  // no column moves at all
    out.Bytes += move;
  }
  return out.Bytes;
}
