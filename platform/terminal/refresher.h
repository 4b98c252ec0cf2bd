// The refresher's parts, shared among its files (pen, placement, scrolls
// and the flush itself); not for its users, who read terminal_output.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/terminal_output.h"

namespace refresher {

// ---- The pen (terminal_pen.cpp)

// How one attribute is drawn: the terminal modes and colours it needs.
struct Pen {
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
  bool Blank = false;   // characters not shown (monochrome, foreground = background)
  int Foreground = -1;  // index into Foreground; -1 terminal default
  int Background = -1;  // index into Background; -1 terminal default
};

Pen PenOf(const TerminalCapabilities& caps, uint8_t attribute);

// The pen's state right after a reset: no modes, the default colours.
// (-1 is an unknown pen.)
constexpr int PenReset = -2;

// The bytes that change the terminal's pen from attribute `from` (-1
// unknown, PenReset just reset) to attribute `to`.
std::string PenChange(const TerminalCapabilities& caps, int from, uint8_t to);

// ---- Placement (terminal_placement.cpp)

// The image at the top-left corner of an 80 x 25 terminal, for a console
// line.
extern const ImagePlacement TopLeftCorner;

// The terminal row (1-based) that shows image row `row`.
int TerminalRowOf(const ImagePlacement& place, int row);
// False for the rows left out and rows below the terminal's last.
bool RowShown(const ImagePlacement& place, int row);

// ---- One flush (terminal_output.cpp)

// The output of one flush and where it leaves the terminal.
struct Output {
  const TerminalCapabilities& Caps;
  std::string Bytes;
  int Col;        // cursor column 1-80; 0 unknown
  int Row;        // cursor row 1-25; 0 unknown (always 1 on a console line)
  int Attribute;  // -1 unknown, PenReset
  bool Console;   // only the current line, no row addressing
  const ImagePlacement& Place;
  int Charset;  // alternate character set: 0 off, 1 on, -1 unknown
  // Everything written since the last move to a cell (or the clear) has
  // glyphs of proven width: the cursor is where Col and Row say, and the
  // row has not run over into the next.
  bool RowWhole = false;
};

// Col after the last column was written on a terminal that holds the wrap
// (or beyond whose last column the image stops): the cursor is still on
// Row, and a carriage return reaches column 1 of it.
constexpr int PastLastColumn = ScreenColumns + 1;

inline const std::string& MoveOf(const Output& out, int col, int row) {
  return MoveToImageCell(out.Caps, out.Place, col, row);
}

// ---- Scrolls (terminal_scroll.cpp)

// Sends a block move as a scroll where the terminal can and it saves at
// least a row of redrawing; what the terminal shows is moved with it.
void ScrollBlock(Output& out, const uint8_t* video, TerminalShows& shown, const BlockMove& move);

}  // namespace refresher
