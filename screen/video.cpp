/*
 * Writes characters and attributes straight into the 80-column video memory, addressed by 1-based
 * column and row. PutText and PutChars are the core writers: each turns (col, row) into a cell
 * offset and steps through consecutive cells, so text past column 80 goes on in the next row and
 * cells outside the screen are skipped. Each character they write also clears the cell's extra
 * text through MakeCellPlain, and PutCellTexts sets that text afterwards. The frame, panel, fill,
 * line and centring routines build strings and pass them to PutText.
 */
#include "screen/video.h"

#include "platform/platform.h"
#include "platform/video_memory.h"

// Holds the colour segment until DetectVideo reads the display.
uint16_t VideoSegment = ColourSegment;
uint8_t RetraceWait = 0;

namespace {

char LineCharacter(uint8_t style, bool horizontal) {
  switch (style) {
    case LineDouble: return static_cast<char>(horizontal ? 205 : 186);
    case LineFullBlock: return static_cast<char>(219);
    case LineLowerHalf: return static_cast<char>(220);
    case LineUpperHalf: return static_cast<char>(223);
    default: return ' ';
  }
}

// Converts 1-based to 0-based: (1, 1) is cell 0 and (80, 25) is 24 * 80 + 79 = 1999.
int CellOffset(uint8_t col, uint8_t row) { return (row - 1) * ScreenColumns + (col - 1); }

}  // namespace

void DetectVideo() {
  VideoSegment = DisplayIsMonochrome() ? MonochromeSegment : ColourSegment;
  RetraceWait = 0;
}

// A background of 8 or more sets bit 7: AttributeOf(15, 8) is 15 | 128 = 0x8F. The mask keeps the
// result within one byte.
uint8_t AttributeOf(int fg, int bg) { return static_cast<uint8_t>((fg | (bg * 16)) & 255); }

void PutText(uint8_t col, uint8_t row, uint8_t attr, std::string_view text) {
  int cell = CellOffset(col, row);
  for (char c : text) {
    if (cell >= 0 && cell < ScreenCells) {
      VideoMemory[cell * 2] = static_cast<uint8_t>(c);
      VideoMemory[cell * 2 + 1] = attr;
      MakeCellPlain(cell);
    }
    ++cell;
  }
}

void PutChars(uint8_t col, uint8_t row, std::string_view text) {
  int cell = CellOffset(col, row);
  for (char c : text) {
    if (cell >= 0 && cell < ScreenCells) {
      VideoMemory[cell * 2] = static_cast<uint8_t>(c);
      MakeCellPlain(cell);
    }
    ++cell;
  }
}

void PutCellTexts(uint8_t col, uint8_t row, const std::vector<CellText>& texts) {
  int cell = CellOffset(col, row);
  for (const CellText& text : texts) {
    // Plain entries still advance the cell, so a list can pass over cells and leave their text as
    // it is.
    if (cell >= 0 && cell < ScreenCells && text.Kind != CellKind::Plain) VideoText[cell] = text;
    ++cell;
  }
}

void WriteAt(uint8_t col, uint8_t row, int fg, int bg, std::string_view text) {
  PutText(col, row, AttributeOf(fg, bg), text.substr(0, 80));
}

std::string RepeatChar(uint8_t count, char character) {
  return std::string(count > 80 ? 80 : count, character);
}

void FillBlock(int left, int top, int right, int bottom, int fg, int bg) {
  for (int row = top; row <= bottom; ++row)
    PutText(static_cast<uint8_t>(left), static_cast<uint8_t>(row), AttributeOf(fg, bg),
            RepeatChar(static_cast<uint8_t>(right - left + 1), ' '));
}

void ClearLine(uint8_t row, int fg, int bg) { PutText(1, row, AttributeOf(fg, bg), std::string(80, ' ')); }

void DrawFrame(int left, int top, int right, int bottom, int fg, int bg) {
  uint8_t attr = AttributeOf(fg, bg);
  // The run across is right - left - 1 characters, and the two corners fill the remaining columns.
  // A frame only two columns wide (17 to 18) gets an empty run, so its corners touch.
  std::string line = RepeatChar(static_cast<uint8_t>(right - left - 1), static_cast<char>(205));
  auto l = static_cast<uint8_t>(left);
  auto r = static_cast<uint8_t>(right);
  PutText(l, static_cast<uint8_t>(top), attr,
          std::string(1, static_cast<char>(201)) + line + static_cast<char>(187));
  // Only the inner rows get side bars, because the corner rows are drawn whole above and below
  // them.
  for (int row = top + 1; row <= bottom - 1; ++row) {
    PutText(l, static_cast<uint8_t>(row), attr, std::string(1, static_cast<char>(186)));
    PutText(r, static_cast<uint8_t>(row), attr, std::string(1, static_cast<char>(186)));
  }
  PutText(l, static_cast<uint8_t>(bottom), attr,
          std::string(1, static_cast<char>(200)) + line + static_cast<char>(188));
}

void DrawPanel(int left, int top, int right, int bottom, int fg, int bg, bool shadow) {
  // The shadow is one column left of the panel from top + 1 to bottom + 1, plus one row below it
  // from left to right - 1, all spaces with attribute 0. For a panel of 17..64 by 10..16 it shades
  // column 16 on rows 11..17 and row 17 on columns 17..63.
  if (shadow) {
    for (int row = top + 1; row <= bottom + 1; ++row)
      WriteAt(static_cast<uint8_t>(left - 1), static_cast<uint8_t>(row), 0, 0, " ");
    WriteAt(static_cast<uint8_t>(left), static_cast<uint8_t>(bottom + 1), 0, 0,
            RepeatChar(static_cast<uint8_t>(right - left), ' '));
  }
  // The frame goes down before the fill, and the fill covers only the interior, so the frame's
  // edges are never overwritten.
  DrawFrame(left, top, right, bottom, fg, bg);
  FillBlock(left + 1, top + 1, right - 1, bottom - 1, fg, bg);
}

void HorizontalLine(uint8_t left, uint8_t right, uint8_t row, uint8_t fg, uint8_t bg, uint8_t style) {
  PutText(left, row, AttributeOf(fg, bg),
          RepeatChar(static_cast<uint8_t>(right - left + 1), LineCharacter(style, true)));
}

void VerticalLine(uint8_t col, uint8_t top, uint8_t bottom, uint8_t fg, uint8_t bg, uint8_t style) {
  std::string character(1, LineCharacter(style, false));
  for (int row = top; row <= bottom; ++row)
    PutText(col, static_cast<uint8_t>(row), AttributeOf(fg, bg), character);
}

void WriteCentred(uint8_t row, int fg, int bg, std::string_view text) {
  text = text.substr(0, 80);
  // Integer halving puts odd lengths a column further right than even ones: "abcde" runs from 38
  // to 42, and "abcdef" from 37 to 42.
  int start = 40 - static_cast<int>(text.size()) / 2;
  PutText(static_cast<uint8_t>(start), row, AttributeOf(fg, bg), text);
}
