#include "platform/terminal/terminal_check.h"

#include "platform/terminal/ascii_glyphs.h"
#include "platform/terminal/code_page_437.h"

namespace {

constexpr const char* PositionRequest = "\x1b[6n";
constexpr uint8_t DesktopCharacter = 176;  // the light shade the desktop is filled with
constexpr int RepeatRow = 2;               // never row 1: an answer there reads like Shift-F3
constexpr int Repeats = 9;
constexpr int WrapRow = 3;
constexpr int MovesRow = 4;
constexpr int RightBy = 3;
constexpr int ColumnMovedTo = 7;
constexpr int MarginLeft = 2;              // margins set for the check, away from the cursor
constexpr int MarginRight = 9;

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

}  // namespace

TerminalCheck TerminalCheckOf(const TerminalCapabilities& caps, int columns, int rows) {
  using Part = TerminalCheck::Part;
  TerminalCheck check;
  check.Bytes = caps.HideCursor;
  auto ask = [&check](Part what, int col, int row) {
    check.Bytes += PositionRequest;
    check.Expected.push_back({what, {col, row}});
  };
  if (caps.RepeatLast.Present) {
    check.Bytes += caps.MoveTo[RepeatRow - 1][0] + RepeatedGlyph(caps);
    ask(Part::Repeat, Repeats + 2, RepeatRow);
  }
  std::string lastColumn = CursorMoveTo(caps, columns, WrapRow);
  if (!lastColumn.empty()) {
    check.Bytes += lastColumn + " ";
    ask(Part::Wrap, columns, WrapRow);
  }
  // Each of the parts below starts with the cursor away from home.
  std::string awayFromHome = caps.MoveTo[MovesRow - 1][4];
  if (caps.ScrollRows.Present) {
    check.Bytes += awayFromHome + caps.ScrollRows.With(2, rows - 1);
    ask(Part::ScrollRegion, 1, 1);
    check.Bytes += caps.ScrollRows.With(1, rows);
  }
  if (caps.ColumnMargins.Present) {
    check.Bytes += awayFromHome + caps.ColumnMargins.With(MarginLeft, MarginRight);
    ask(Part::Margins, 1, 1);
    check.Bytes += caps.ColumnMarginsOff.empty() ? caps.ColumnMargins.With(1, columns) : caps.ColumnMarginsOff;
  }
  if (!caps.RightBy[RightBy].empty()) {
    check.Bytes += caps.MoveTo[MovesRow - 1][0] + caps.RightBy[RightBy];
    ask(Part::RightMoves, 1 + RightBy, MovesRow);
  }
  if (!caps.ColumnTo[ColumnMovedTo - 1].empty()) {
    check.Bytes += caps.MoveTo[MovesRow - 1][0] + caps.ColumnTo[ColumnMovedTo - 1];
    ask(Part::ColumnMoves, ColumnMovedTo, MovesRow);
  }
  return check;
}

void TakeCheckAnswers(const TerminalCheck& check, const std::vector<CursorPosition>& answers,
                      TerminalCapabilities& caps) {
  bool repeats = false, region = false, rightMoves = false, columnMoves = false;
  caps.WrapProven = false;
  caps.MarginsProven = false;
  for (size_t at = 0; at < check.Expected.size() && at < answers.size(); ++at) {
    const TerminalCheck::Expectation& expected = check.Expected[at];
    const CursorPosition& answer = answers[at];
    bool shown = answer.Col == expected.Answer.Col && answer.Row == expected.Answer.Row;
    switch (expected.What) {
      case TerminalCheck::Part::Repeat: repeats = shown; break;
      case TerminalCheck::Part::Wrap:
        // tmux and GNU screen tell a held wrap as the column past the last.
        caps.WrapProven = shown || (answer.Row == expected.Answer.Row && answer.Col == expected.Answer.Col + 1);
        break;
      case TerminalCheck::Part::ScrollRegion: region = shown; break;
      case TerminalCheck::Part::Margins: caps.MarginsProven = shown; break;
      case TerminalCheck::Part::RightMoves: rightMoves = shown; break;
      case TerminalCheck::Part::ColumnMoves: columnMoves = shown; break;
    }
  }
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
