// Where the refresher puts the 80 x 25 image on the terminal: centred on a
// larger terminal, rows left out on one of 24 or 23 rows, the console's
// top-left corner; and the cursor moves to each image cell that follow.
#include "platform/terminal/refresher.h"

#include <algorithm>

namespace refresher {

const ImagePlacement TopLeftCorner;

// The image rows left out on a terminal one or two rows short of 25, the
// least needed first:
// - row 23, the desktop's last row of shading, which no window, shadow or
//   text ever covers;
// - row 22, which holds nothing but the desktop's shading and the shadows
//   under the picker and the Uploads and Downloads forms (every window,
//   form and box ends at row 21 or above; rows 24 and 25 hold the bottom
//   border, the key help and the messages).
// Both follow each other, so the rows left out are one run ending at 23.
constexpr int LastRowLeftOut = 23;

// The terminal row (1-based) that shows image row `row`.
int TerminalRowOf(const ImagePlacement& place, int row) {
  bool below = place.LeftOutRows != 0 && row >= place.LeftOutRow + place.LeftOutRows;
  return place.Top + row - (below ? place.LeftOutRows : 0);
}

bool RowShown(const ImagePlacement& place, int row) {
  bool leftOut = row >= place.LeftOutRow && row < place.LeftOutRow + place.LeftOutRows;
  return !leftOut && TerminalRowOf(place, row) <= place.Rows;
}

namespace {

void PlaceImage(const TerminalCapabilities& caps, int left, int top, int leftOutRows, int columns, int rows,
                TerminalShows& shown) {
  ImagePlacement& place = shown.Place;
  int leftOutRow = leftOutRows == 0 ? 0 : LastRowLeftOut - leftOutRows + 1;
  if (place.Left == left && place.Top == top && place.LeftOutRow == leftOutRow &&
      place.LeftOutRows == leftOutRows && place.Columns == columns && place.Rows == rows)
    return;
  place.Left = left;
  place.Top = top;
  place.LeftOutRow = leftOutRow;
  place.LeftOutRows = leftOutRows;
  place.Columns = columns;
  place.Rows = rows;
  place.OwnMoves = left != 0 || top != 0 || leftOutRows != 0;
  place.MoveTo.clear();
  if (place.OwnMoves) {
    place.MoveTo.reserve(ScreenCells);
    for (int row = 1; row <= ScreenRows; ++row) {
      for (int col = 1; col <= ScreenColumns; ++col)
        place.MoveTo.push_back(CursorMoveTo(caps, left + col, TerminalRowOf(place, row)));
    }
    for (int col = 1; col <= ScreenColumns; ++col) place.ColumnTo[col - 1] = ColumnMoveTo(caps, left + col);
  }
  shown.Valid = false;
}

}  // namespace

}  // namespace refresher

using namespace refresher;

void PlaceImageCentred(const TerminalCapabilities& caps, int columns, int rows, TerminalShows& shown) {
  int left = std::max(0, (columns - ScreenColumns) / 2);
  int top = std::max(0, (rows - ScreenRows) / 2);
  int leftOutRows = std::clamp(ScreenRows - rows, 0, 2);
  PlaceImage(caps, left, top, leftOutRows, columns, rows, shown);
}

void PlaceImageTopLeft(const TerminalCapabilities& caps, int columns, int rows, TerminalShows& shown) {
  PlaceImage(caps, 0, 0, 0, columns, rows, shown);
}

const std::string& MoveToImageCell(const TerminalCapabilities& caps, const ImagePlacement& place, int col,
                                   int row) {
  if (!place.OwnMoves) return caps.MoveTo[row - 1][col - 1];
  return place.MoveTo[static_cast<size_t>((row - 1) * ScreenColumns + col - 1)];
}
