// Block moves the program made, sent as the terminal's own scrolls inside
// a scroll region where that saves redrawing: a block as wide as the
// terminal as it is, a narrower one inside left and right margins where the
// terminal showed at start-up that it has them.
#include "platform/terminal/refresher.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace refresher {

namespace {

bool BlockMoveFits(const BlockMove& move) {
  int height = move.Bottom - move.Top;
  return move.Left >= 1 && move.Left <= move.Right && move.Right <= ScreenColumns && move.Top >= 1 &&
         move.Top <= move.Bottom && move.Bottom <= ScreenRows && move.ToTop >= 1 &&
         move.ToTop + height <= ScreenRows && move.ToTop != move.Top;
}

// Whole rows of a terminal as wide as the image scroll without margins.
bool NeedsMargins(const BlockMove& move, const ImagePlacement& place) {
  return move.Left != 1 || move.Right != ScreenColumns || place.Columns != ScreenColumns;
}

bool CanScroll(const TerminalCapabilities& caps, const BlockMove& move, const ImagePlacement& place) {
  bool up = move.ToTop < move.Top;
  bool scrolls = up ? !caps.ScrollUp.empty() : !caps.ScrollDown.empty();
  return scrolls && caps.ScrollRows.Present && place.LeftOutRow == 0 &&
         place.Top + ScreenRows <= place.Rows && place.Left + ScreenColumns <= place.Columns &&
         (!NeedsMargins(move, place) || (caps.ColumnMargins.Present && caps.MarginsProven));
}

// The rectangle a move scrolls (image cells): its columns, from the higher
// of its old and new top rows to the lower of its old and new bottom rows.
struct ScrollArea {
  int Left, Top, Right, Bottom, By;  // By: rows down (negative: up)
};

ScrollArea AreaOf(const BlockMove& move) {
  int toBottom = move.ToTop + move.Bottom - move.Top;
  return {move.Left, std::min(move.Top, move.ToTop), move.Right, std::max(move.Bottom, toBottom),
          move.ToTop - move.Top};
}

const uint8_t* CellIn(const uint8_t* cells, int col, int row) {
  return cells + ((row - 1) * ScreenColumns + col - 1) * 2;
}

// Cells of the area that the scroll would leave showing their video cell,
// less those that show it already: the cells a scroll saves redrawing.
int ScrollSaving(const uint8_t* video, const TerminalShows& shown, const ScrollArea& area) {
  int saving = 0;
  for (int row = area.Top; row <= area.Bottom; ++row) {
    int from = row - area.By;
    for (int col = area.Left; col <= area.Right; ++col) {
      const uint8_t* wanted = CellIn(video, col, row);
      if (std::memcmp(wanted, CellIn(shown.Cells, col, row), 2) == 0) --saving;
      if (from >= area.Top && from <= area.Bottom &&
          std::memcmp(wanted, CellIn(shown.Cells, col, from), 2) == 0)
        ++saving;
    }
  }
  return saving;
}

// The bytes of the scroll: region, margins, the scroll, region and
// margins back to the whole terminal.
std::string ScrollBytes(const Output& out, const ScrollArea& area, bool margins) {
  const TerminalCapabilities& caps = out.Caps;
  const ImagePlacement& place = out.Place;
  std::string bytes = caps.ScrollRows.With(place.Top + area.Top, place.Top + area.Bottom);
  if (margins) bytes += caps.ColumnMargins.With(place.Left + area.Left, place.Left + area.Right);
  // A line feed at the region's bottom row, a reverse one at its top: the
  // scrolls of every terminal with scroll regions (indn and rin, which
  // move no cursor, could not be shown at start-up).
  bytes += MoveOf(out, area.Left, area.By < 0 ? area.Bottom : area.Top);
  for (int line = 0; line < std::abs(area.By); ++line) bytes += area.By < 0 ? caps.ScrollUp : caps.ScrollDown;
  if (margins)
    bytes +=
        caps.ColumnMarginsOff.empty() ? caps.ColumnMargins.With(1, place.Columns) : caps.ColumnMarginsOff;
  return bytes + caps.ScrollRows.With(1, place.Rows);
}

// Moves the area's cells of what the terminal shows as the scroll does;
// the rows it brings in are marked as showing something else than video.
void ScrollShownCells(const uint8_t* video, TerminalShows& shown, const ScrollArea& area) {
  int width = (area.Right - area.Left + 1) * 2;
  bool up = area.By < 0;
  for (int step = 0; step <= area.Bottom - area.Top; ++step) {
    int row = up ? area.Top + step : area.Bottom - step;
    int from = row - area.By;
    uint8_t* target = shown.Cells + ((row - 1) * ScreenColumns + area.Left - 1) * 2;
    CellText* targetTexts = shown.Texts + (row - 1) * ScreenColumns + area.Left - 1;
    int cells = area.Right - area.Left + 1;
    if (from >= area.Top && from <= area.Bottom) {
      std::memcpy(target, CellIn(shown.Cells, area.Left, from), static_cast<size_t>(width));
      std::copy_n(shown.Texts + (from - 1) * ScreenColumns + area.Left - 1, cells, targetTexts);
    } else {
      const uint8_t* wanted = CellIn(video, area.Left, row);
      for (int at = 0; at < width; ++at) target[at] = static_cast<uint8_t>(~wanted[at]);
      std::fill_n(targetTexts, cells, CellText{});
    }
  }
}

// True when what the terminal shows at cells col and col + 1 of row may be
// one double-width character (either half marked as one).
bool PairAt(const TerminalShows& shown, int col, int row) {
  if (col < 1 || col >= ScreenColumns) return false;
  const CellText* texts = shown.Texts + (row - 1) * ScreenColumns;
  return texts[col - 1].Kind == CellKind::WideLeft || texts[col].Kind == CellKind::WideRight;
}

// The rows of the area whose left or right edge a double-width character
// crosses: bit 1 the left edge (columns Left - 1 and Left), bit 2 the right
// one (Right and Right + 1).
void NotePairsAcrossEdges(const TerminalShows& shown, const ScrollArea& area, uint8_t* edges) {
  for (int row = area.Top; row <= area.Bottom; ++row) {
    if (PairAt(shown, area.Left - 1, row)) edges[row - 1] |= 1;
    if (PairAt(shown, area.Right, row)) edges[row - 1] |= 2;
  }
}

// Marks a cell as showing something else than video. Its text is kept:
// where it is half of a double-width character, the other half is drawn
// again with it.
void ForgetCell(const uint8_t* video, TerminalShows& shown, int col, int row) {
  int cell = (row - 1) * ScreenColumns + col - 1;
  shown.Cells[cell * 2] = static_cast<uint8_t>(~video[cell * 2]);
  shown.Cells[cell * 2 + 1] = static_cast<uint8_t>(~video[cell * 2 + 1]);
}

// A scroll cuts a double-width character across the area's edge: one half
// moves, the other stays, and terminals differ in what they then show. Both
// cells at each edge crossed, before or after the scroll, are drawn again.
void ForgetPairsAcrossEdges(const uint8_t* video, TerminalShows& shown, const ScrollArea& area,
                            const uint8_t* edges) {
  for (int row = area.Top; row <= area.Bottom; ++row) {
    if (edges[row - 1] & 1) {
      ForgetCell(video, shown, area.Left - 1, row);
      ForgetCell(video, shown, area.Left, row);
    }
    if (edges[row - 1] & 2) {
      ForgetCell(video, shown, area.Right, row);
      ForgetCell(video, shown, area.Right + 1, row);
    }
  }
}

}  // namespace

// Sends a block move as a scroll where the terminal can and it saves at
// least a row of redrawing.
void ScrollBlock(Output& out, const uint8_t* video, TerminalShows& shown, const BlockMove& move) {
  const ImagePlacement& place = shown.Place;
  if (!BlockMoveFits(move) || !CanScroll(out.Caps, move, place)) return;
  ScrollArea area = AreaOf(move);
  // A scroll of whole rows from the terminal's top one would push a row
  // into its scrollback.
  if (place.Top + area.Top == 1 && !NeedsMargins(move, place)) return;
  if (ScrollSaving(video, shown, area) < area.Right - area.Left + 1) return;
  out.Bytes += ScrollBytes(out, area, NeedsMargins(move, place));
  uint8_t edges[ScreenRows] = {};
  NotePairsAcrossEdges(shown, area, edges);
  ScrollShownCells(video, shown, area);
  NotePairsAcrossEdges(shown, area, edges);
  ForgetPairsAcrossEdges(video, shown, area, edges);
  out.Col = 0;  // setting the region homes the cursor on some terminals
  out.Row = 0;
}

}  // namespace refresher
