// Where the refresher puts the 80 x 25 image on the terminal: centred on a
// larger terminal, a row left out on one of 24 rows, the console's
// top-left corner; and the cursor moves to each image cell that follow.
#include "platform/terminal/refresher.h"

#include <algorithm>

namespace refresher {

const ImagePlacement TopLeftCorner;

// The image row left out on a terminal of exactly 24 rows: the desktop's
// last row of shading, which no window, shadow or text ever covers.
constexpr int RowLeftOutOn24Rows = 23;

// The terminal row (1-based) that shows image row `row`.
int TerminalRowOf(const ImagePlacement& place, int row) {
  return place.Top + row - (place.LeftOutRow != 0 && row > place.LeftOutRow ? 1 : 0);
}

bool RowShown(const ImagePlacement& place, int row) {
  return row != place.LeftOutRow && TerminalRowOf(place, row) <= place.Rows;
}

namespace {

void PlaceImage(const TerminalCapabilities& caps, int left, int top, int leftOutRow, int columns, int rows,
                TerminalShows& shown) {
  ImagePlacement& place = shown.Place;
  if (place.Left == left && place.Top == top && place.LeftOutRow == leftOutRow && place.Columns == columns &&
      place.Rows == rows)
    return;
  place.Left = left;
  place.Top = top;
  place.LeftOutRow = leftOutRow;
  place.Columns = columns;
  place.Rows = rows;
  place.OwnMoves = left != 0 || top != 0 || leftOutRow != 0;
  if (place.OwnMoves) {
    for (int row = 1; row <= ScreenRows; ++row) {
      for (int col = 1; col <= ScreenColumns; ++col)
        place.MoveTo[row - 1][col - 1] = CursorMoveTo(caps, left + col, TerminalRowOf(place, row));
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
  int leftOutRow = rows == ScreenRows - 1 ? RowLeftOutOn24Rows : 0;
  PlaceImage(caps, left, top, leftOutRow, columns, rows, shown);
}

void PlaceImageTopLeft(const TerminalCapabilities& caps, int columns, int rows, TerminalShows& shown) {
  PlaceImage(caps, 0, 0, 0, columns, rows, shown);
}

const std::string& MoveToImageCell(const TerminalCapabilities& caps, const ImagePlacement& place, int col, int row) {
  return place.OwnMoves ? place.MoveTo[row - 1][col - 1] : caps.MoveTo[row - 1][col - 1];
}
