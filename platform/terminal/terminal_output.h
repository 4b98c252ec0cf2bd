// The refresher's translation: what to send a terminal so that it shows the
// video memory. Pure: the terminal's capability record in, cells in, bytes
// out. Writing the bytes, raw mode and the choice of when to refresh belong
// to the terminal platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/terminal_capabilities.h"
#include "platform/video_memory.h"

// Where the 80 x 25 image stands on the terminal. The default is the
// top-left corner of a terminal of 80 x 25.
struct ImagePlacement {
  int Left = 0;                 // terminal columns left of the image
  int Top = 0;                  // terminal rows above it
  int LeftOutRow = 0;           // the first image row not shown; 0 none
  int LeftOutRows = 0;          // how many rows from LeftOutRow on are not shown (rows below move up)
  int Columns = ScreenColumns;  // the terminal's size
  int Rows = ScreenRows;
  bool OwnMoves = false;                // the moves below reach the cells, not the capability record's
  std::vector<std::string> MoveTo;      // to image cell (column, row) at (row - 1) * 80 + column - 1;
                                        // made only with OwnMoves
  std::string ColumnTo[ScreenColumns];  // to image column + 1 on the cursor's line
};

// What the terminal shows now, as far as the refresher knows. Start with
// Valid false (the next flush repaints everything).
struct TerminalShows {
  uint8_t Cells[ScreenCells * 2] = {};   // characters and attributes, as VideoMemory
  CellText Texts[ScreenCells] = {};      // what they carry beyond code page 437, as VideoText
  bool Valid = false;                    // false: the content is unknown
  int CursorCol = 0;                     // 1-80 where the terminal's cursor is; 0 unknown
  int CursorRow = 0;                     // 1-25; 0 unknown
  int Attribute = -1;                    // attribute of the current colours; -1 unknown
  bool LookKnown = false;                // false: visibility and shape unknown
  CursorLook Look = CursorLook::Hidden;  // the cursor's look when known
  ImagePlacement Place;                  // where the cells stand on the terminal
};

// A block of cells the program moved up or down since the last flush:
// video rows Top..Bottom of columns Left..Right (1-based) now stand at rows
// ToTop.. of the same columns. Told to the refresher so that the terminal
// can scroll them instead of having them redrawn.
struct BlockMove {
  int Left;
  int Top;
  int Right;
  int Bottom;
  int ToTop;
};

// The full-screen image on a terminal of columns x rows (at least 80 x 23):
// centred, with left margin (columns - 80) / 2 and top margin
// (rows - 25) / 2 rounded down. On exactly 24 rows image row 23 (the
// desktop's last row of shading) is left out and rows 24 and 25 show on
// terminal rows 23 and 24; on exactly 23 rows row 22 (the shadow row under
// the picker and the Uploads and Downloads forms) is left out too and rows
// 24 and 25 show on terminal rows 22 and 23. A new place makes the next
// flush repaint all.
void PlaceImageCentred(const TerminalCapabilities& caps, int columns, int rows, TerminalShows& shown);
// The console's image: at the top-left corner, rows beyond the terminal's
// last row not shown.
void PlaceImageTopLeft(const TerminalCapabilities& caps, int columns, int rows, TerminalShows& shown);
// The cursor move to image cell (col, row), 1-based, where place puts it.
const std::string& MoveToImageCell(const TerminalCapabilities& caps, const ImagePlacement& place, int col,
                                   int row);

// The bytes that make the terminal's cells at shown.Place show video
// (ScreenCells * 2 bytes, laid out as VideoMemory) and its cursor show
// cursor's position and look; shown is brought up to date.
// - Only the cells that differ go out, with the fewest moves and colour
//   changes found; nothing at all when nothing changed.
// - fullRepaint (or shown.Valid false) resets the attributes, clears the
//   whole terminal (margins included) and writes every cell.
// - Every character goes out as its code page 437 glyph: in UTF-8 when
//   caps.Utf8, else as one printable ASCII byte (AsciiGlyphOf), the
//   alternate character set switched off again at the end.
// - Writing the terminal's bottom-right cell never scrolls: unless the
//   terminal showed that the cursor stays on its last column
//   (caps.WrapProven), auto margins go off around it, or the cell is left
//   out where they cannot.
// - Runs of one cell go out as the character and a repeat where the record
//   has one.
// - A row goes on from the row above by the terminal's wrap (where the
//   start-up check showed that it carries on) or by a line feed only where
//   every glyph written on the row above has a width the check proved
//   (caps.NarrowProven); else it starts from a move to the cell, so a
//   character the terminal draws in another width disturbs at most its own
//   row.
// - moves (in the order made) go out as scrolls inside their rectangle
//   where the terminal has scroll regions, the block spans the terminal's
//   full width or the terminal showed that it has left and right margins
//   (caps.MarginsProven), and the scroll saves redrawing; the cells that
//   still differ are written after.
// - A cell that carries a character beyond code page 437 (texts, laid out
//   as VideoText; null when every cell is plain) shows that text on a UTF-8
//   terminal: a double-width character in one go for its two cells, and
//   both cells again when either changes.
std::string FlushScreenChanges(const TerminalCapabilities& caps, const uint8_t* video,
                               const CursorRecord& cursor, bool fullRepaint, TerminalShows& shown,
                               const CellText* texts = nullptr, const std::vector<BlockMove>& moves = {});
// The same without cell texts.
inline std::string FlushScreenChanges(const TerminalCapabilities& caps, const uint8_t* video,
                                      const CursorRecord& cursor, bool fullRepaint, TerminalShows& shown,
                                      const std::vector<BlockMove>& moves) {
  return FlushScreenChanges(caps, video, cursor, fullRepaint, shown, nullptr, moves);
}

// Console mode, where the terminal's lines do not match the video rows: the
// bytes that write the cells of video row `row` (1-25) that differ from
// shownRow (160 bytes, what the terminal's current line shows of that row)
// on the terminal's current line, using only carriage return and column
// moves, then put the cursor at column cursorCol (1-80) of that line, or
// leave it after the last cell written when cursorCol is 0. Attributes are
// reset at the end when any were set. shownRow is brought up to date.
std::string FlushRowAtCurrentLine(const TerminalCapabilities& caps, const uint8_t* video, int row,
                                  uint8_t* shownRow, int cursorCol);
