#include "platform/terminal/terminal_check.h"

#include "platform/terminal/ascii_glyphs.h"
#include "platform/terminal/code_page_437.h"

namespace {

using Part = TerminalCheck::Part;

constexpr const char* PositionRequest = "\x1b[6n";
constexpr uint8_t DesktopCharacter = 176;  // the light shade the desktop is filled with
constexpr int CheckRow = 2;                // never row 1: an answer there reads like Shift-F3
constexpr int Repeats = 9;
constexpr int RightBy = 3;
constexpr int MarginLeft = 2;  // margins set for the check, away from the cursor
constexpr int MarginRight = 9;

// A double line (U+2550) and a full block (U+2588): one of each Unicode
// block that the line-drawing and block characters 176-223 come from
// (U+2500-U+259F). All of those are of one width class (East Asian
// ambiguous), which a terminal draws one width: when these two stand one
// column each, so do the others.
constexpr uint8_t WidthSamples[] = {205, 219};
constexpr uint8_t FirstLineDrawing = 176;
constexpr uint8_t LastLineDrawing = 223;

// The desktop's glyph as the refresher sends it: UTF-8, or in another
// locale one byte, in the alternate character set where the terminal has
// it; then its repeats.
std::string RepeatedGlyph(const TerminalCapabilities& caps) {
  std::string bytes;
  std::string afterRepeat;
  if (caps.Utf8) {
    bytes += Cp437Glyph(DesktopCharacter);
  } else {
    AsciiGlyph glyph = AsciiGlyphOf(caps, DesktopCharacter);
    if (glyph.Alternate) {
      bytes += caps.EnableAlternateCharset + caps.EnterAlternateCharset;
      afterRepeat = caps.LeaveAlternateCharset;
    }
    bytes += glyph.Byte;
  }
  return bytes + caps.RepeatLast.With(Repeats) + afterRepeat;
}

struct Asking {
  TerminalCheck& Check;
  CursorPosition Cursor;  // where a terminal that shows every part has the cursor
  void Ask(Part what, bool relative) {
    Check.Bytes += PositionRequest;
    Check.Expected.push_back({what, Cursor, relative && !Check.Expected.empty()});
  }
};

}  // namespace

TerminalCheck TerminalCheckOf(const TerminalCapabilities& caps, int columns, int rows) {
  TerminalCheck check;
  check.Bytes = caps.HideCursor + caps.MoveTo[CheckRow - 1][0];
  Asking asking{check, {1, CheckRow}};
  if (caps.RepeatLast.Present) {
    check.Bytes += RepeatedGlyph(caps);
    asking.Cursor.Col += Repeats + 1;
    asking.Ask(Part::Repeat, false);
  }
  if (caps.Utf8) {
    for (uint8_t character : WidthSamples) check.Bytes += Cp437Glyph(character);
    asking.Cursor.Col += static_cast<int>(sizeof WidthSamples);
    asking.Ask(Part::Widths, true);
  }
  if (!caps.RightBy[RightBy].empty()) {
    check.Bytes += caps.RightBy[RightBy];
    asking.Cursor.Col += RightBy;
    asking.Ask(Part::RightMoves, true);
  }
  std::string toLastColumn = ColumnMoveTo(caps, columns);
  bool columnMove = !toLastColumn.empty();
  if (!columnMove) toLastColumn = CursorMoveTo(caps, columns, CheckRow);
  check.Bytes += toLastColumn + " ";
  asking.Cursor = {columns, CheckRow};
  asking.Ask(columnMove ? Part::ColumnMovesAndWrap : Part::Wrap, false);
  check.Bytes += "x";
  asking.Cursor = {2, CheckRow + 1};
  asking.Ask(Part::WrapCarriedOn, false);
  if (caps.ScrollRows.Present) {  // the cursor stands away from home
    check.Bytes += caps.ScrollRows.With(2, rows - 1);
    asking.Cursor = {1, 1};
    asking.Ask(Part::ScrollRegion, false);
    check.Bytes += caps.ScrollRows.With(1, rows);
  }
  if (caps.ColumnMargins.Present) {
    check.Bytes += "\n" + caps.ColumnMargins.With(MarginLeft, MarginRight);  // a line feed: away from home
    asking.Cursor = {1, 1};
    asking.Ask(Part::Margins, false);
    check.Bytes +=
        caps.ColumnMarginsOff.empty() ? caps.ColumnMargins.With(1, columns) : caps.ColumnMarginsOff;
  }
  return check;
}

void TakeCheckAnswers(const TerminalCheck& check, const std::vector<CursorPosition>& answers,
                      TerminalCapabilities& caps) {
  bool repeats = false, widths = false, region = false, rightMoves = false, columnMoves = false;
  caps.WrapProven = false;
  caps.WrapCarriesOn = false;
  caps.MarginsProven = false;
  for (size_t at = 0; at < check.Expected.size() && at < answers.size(); ++at) {
    const TerminalCheck::Expectation& expected = check.Expected[at];
    CursorPosition want = expected.Answer;
    if (expected.Relative) {  // the same move from the answer before
      const CursorPosition& before = check.Expected[at - 1].Answer;
      want = {answers[at - 1].Col + want.Col - before.Col, answers[at - 1].Row + want.Row - before.Row};
    }
    const CursorPosition& answer = answers[at];
    bool shown = answer.Col == want.Col && answer.Row == want.Row;
    // tmux and GNU screen tell a held wrap as the column past the last.
    bool held = shown || (answer.Row == want.Row && answer.Col == want.Col + 1);
    switch (expected.What) {
      case Part::Repeat: repeats = shown; break;
      case Part::Widths: widths = shown; break;
      case Part::ColumnMovesAndWrap: columnMoves = caps.WrapProven = held; break;
      case Part::Wrap: caps.WrapProven = held; break;
      case Part::WrapCarriedOn: caps.WrapCarriesOn = caps.WrapProven && shown; break;
      case Part::RightMoves: rightMoves = shown; break;
      case Part::ScrollRegion: region = shown; break;
      case Part::Margins: caps.MarginsProven = shown; break;
    }
  }
  for (bool& narrow : caps.NarrowProven) narrow = !caps.Utf8;  // one byte each: ASCII or the line drawing set
  for (int code = 0x20; code < 0x7F; ++code) caps.NarrowProven[code] = true;
  if (repeats && caps.Utf8) caps.NarrowProven[DesktopCharacter] = true;
  for (int code = FirstLineDrawing; widths && code <= LastLineDrawing; ++code) caps.NarrowProven[code] = true;
  if (!repeats) caps.RepeatLast = NumberedCapability();
  if (!region) caps.ScrollRows = NumberedCapability();
  if (!rightMoves) {
    for (std::string& move : caps.RightBy) move.clear();
  }
  if (!columnMoves) {
    for (std::string& move : caps.ColumnTo) move.clear();
    caps.ColumnAddress.clear();
  }
}
