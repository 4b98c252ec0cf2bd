/*
 * Keeps one pop-up window at a time. OpenWindow first closes any window still open, with restore.
 * It then saves the rectangle that the panel and its shadow will cover, together with the cursor,
 * and draws the panel. CloseWindow puts back the cells, their extra text and the cursor, and frees
 * the save. OpenWindowCount and SavedWindow are the shared state, and SavedWindow is used only
 * while the count is at least 1. The block routines copy cells row by row between the screen and a
 * buffer of two bytes per cell, and the move routines also carry each cell's text beyond code page
 * 437.
 */
#include "screen/windows.h"

#include "platform/platform.h"
#include "platform/video_memory.h"
#include "screen/video.h"

int16_t OpenWindowCount = 0;
// Allocated by SaveWindow and freed by CloseWindow.
WindowSave* SavedWindow = nullptr;

namespace {

int CellOffset(int col, int row) { return (row - 1) * ScreenColumns + (col - 1); }

// Copies n cells between the screen and memory; cells off the screen are
// skipped (reads give nothing, writes are dropped).
void CopyFromScreen(int cell, uint8_t* memory, int count) {
  for (int i = 0; i < count; ++i, ++cell) {
    if (cell < 0 || cell >= ScreenCells) continue;
    memory[i * 2] = VideoMemory[cell * 2];
    memory[i * 2 + 1] = VideoMemory[cell * 2 + 1];
  }
}

// The cells written are plain: a block holds code page 437 bytes only.
void CopyToScreen(const uint8_t* memory, int cell, int count) {
  for (int i = 0; i < count; ++i, ++cell) {
    if (cell < 0 || cell >= ScreenCells) continue;
    VideoMemory[cell * 2] = memory[i * 2];
    VideoMemory[cell * 2 + 1] = memory[i * 2 + 1];
    // Clears any extra text the cell held. Callers that need that text back call PutTextsOfBlock
    // after the copy, not before.
    MakeCellPlain(cell);
  }
}

// What the cells of a block carry beyond code page 437, row after row.
std::vector<CellText> TextsOfBlock(int left, int top, int right, int bottom) {
  std::vector<CellText> texts;
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col) {
      int cell = CellOffset(col, row);
      // Cells off the screen still get a default entry, so the list keeps one entry per block cell
      // and PutTextsOfBlock stays in step with it.
      texts.push_back(cell >= 0 && cell < ScreenCells ? VideoText[cell] : CellText());
    }
  return texts;
}

void PutTextsOfBlock(int left, int top, int right, int bottom, const std::vector<CellText>& texts) {
  size_t at = 0;
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col, ++at) {
      int cell = CellOffset(col, row);
      // at advances for every block cell, skipped ones included, in TextsOfBlock's order. If the
      // list is shorter, the remaining cells are left alone.
      if (cell >= 0 && cell < ScreenCells && at < texts.size()) VideoText[cell] = texts[at];
    }
}

void SaveWindow(int left, int top, int right, int bottom) {
  SavedWindow = new WindowSave();
  // Widened to take in DrawPanel's shadow: one column to the left and one row below. A window of
  // 4..78 by 12..15 saves columns 3..78 and rows 12..16, which is 76 * 5 = 380 cells or 760 bytes.
  left = left - 1;
  bottom = bottom + 1;
  SavedWindow->Buffer.resize(static_cast<size_t>((right - left + 1) * (bottom - top + 1) * 2));
  SaveBlock(static_cast<uint8_t>(left), static_cast<uint8_t>(top), static_cast<uint8_t>(right),
            static_cast<uint8_t>(bottom), SavedWindow->Buffer.data());
  SavedWindow->Texts = TextsOfBlock(left, top, right, bottom);
  SavedWindow->Left = static_cast<uint8_t>(left);
  SavedWindow->Top = static_cast<uint8_t>(top);
  SavedWindow->Right = static_cast<uint8_t>(right);
  SavedWindow->Bottom = static_cast<uint8_t>(bottom);
  GetCursor(SavedWindow->CursorCol, SavedWindow->CursorRow, SavedWindow->CursorStart, SavedWindow->CursorEnd);
}

}  // namespace

void StartWindows() { OpenWindowCount = 0; }

void OpenWindow(int left, int top, int right, int bottom, int fg, int bg) {
  // Closing first restores the screen beneath any earlier window before the save is taken, so the
  // saved cells are the screen under both windows and the count never passes 1.
  CloseWindow(true);
  OpenWindowCount = static_cast<int16_t>(OpenWindowCount + 1);
  SaveWindow(left, top, right, bottom);
  DrawPanel(left, top, right, bottom, fg, bg, true);
}

void CloseWindow(bool restore) {
  // With no window open nothing changes, not even the cursor.
  if (OpenWindowCount < 1) return;
  WindowSave* save = SavedWindow;
  // Without restore the window stays drawn, but the cursor still goes back and the save is still
  // freed.
  if (restore) {
    // RestoreBlock makes every cell plain, so the saved texts must be put back after it.
    RestoreBlock(save->Left, save->Top, save->Right, save->Bottom, save->Buffer.data());
    PutTextsOfBlock(save->Left, save->Top, save->Right, save->Bottom, save->Texts);
  }
  SetCursorPos(save->CursorCol, save->CursorRow);
  SetCursorShape(save->CursorStart, save->CursorEnd);
  delete save;
  SavedWindow = nullptr;
  OpenWindowCount = static_cast<int16_t>(OpenWindowCount - 1);
}

void SetBlockAttr(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t fg, uint8_t bg) {
  uint8_t attr = AttributeOf(fg, bg);
  for (int row = top; row <= bottom; ++row)
    PutAttrs(left, static_cast<uint8_t>(row), attr, static_cast<uint16_t>(right - left + 1));
}

void PutAttrs(uint8_t col, uint8_t row, uint8_t attr, uint16_t count) {
  int cell = CellOffset(col, row);
  // A count of 0 writes nothing. As with PutText, cells run on into the next row.
  for (int i = 0; i < count; ++i, ++cell)
    if (cell >= 0 && cell < ScreenCells) VideoMemory[cell * 2 + 1] = attr;
}

void FillPattern(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t fg, uint8_t bg,
                 char character) {
  // Attributes are set first, and PutChars then leaves them as they are.
  SetBlockAttr(left, top, right, bottom, fg, bg);
  std::string line = RepeatChar(static_cast<uint8_t>(right - left + 1), character);
  for (int row = top; row <= bottom; ++row) PutChars(left, static_cast<uint8_t>(row), line);
}

void SaveBlock(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t* buffer) {
  int width = right - left + 1;
  for (int row = top; row <= bottom; ++row)
    CopyFromScreen(CellOffset(left, row), buffer + (row - top) * width * 2, width);
}

void RestoreBlock(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, const uint8_t* buffer) {
  int width = right - left + 1;
  for (int row = top; row <= bottom; ++row)
    CopyToScreen(buffer + (row - top) * width * 2, CellOffset(left, row), width);
}

namespace {

// Moves the cells with what they carry beyond code page 437.
void MoveRow(int left, int row, int width, int toLeft, int toRow) {
  // Holds one row of at most 80 cells, so width must not exceed ScreenColumns. The whole row and
  // its texts are read before any write, so an overlapping move within one row is copied intact.
  uint8_t rowBuffer[ScreenColumns * 2];
  CopyFromScreen(CellOffset(left, row), rowBuffer, width);
  std::vector<CellText> texts = TextsOfBlock(left, row, left + width - 1, row);
  CopyToScreen(rowBuffer, CellOffset(toLeft, toRow), width);
  PutTextsOfBlock(toLeft, toRow, toLeft + width - 1, toRow, texts);
}

}  // namespace

void MoveBlockUp(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t toLeft, uint8_t toTop) {
  int width = right - left + 1;
  // Runs top to bottom, so when the target lies above the source, each source row is read before a
  // later write can reach it. Rows 8..19 moved to 7 are written to 7..18, and row 19 is left as it
  // was.
  for (int row = top; row <= bottom; ++row) MoveRow(left, row, width, toLeft, toTop + row - top);
  VideoBlockMoved(left, top, right, bottom, toLeft, toTop);
}

void MoveBlockDown(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t toLeft, uint8_t toTop) {
  int width = right - left + 1;
  // Runs bottom to top for a target below the source: rows 8..19 moved to 9 are written from 20
  // down to 9, and row 8 is left as it was.
  for (int row = bottom; row >= top; --row) MoveRow(left, row, width, toLeft, toTop + row - top);
  VideoBlockMoved(left, top, right, bottom, toLeft, toTop);
}

void GetCursor(uint8_t& col, uint8_t& row, uint8_t& start, uint8_t& end) {
  col = HardwareCursor.Col;
  row = HardwareCursor.Row;
  // Only the low 4 bits of the shape are reported, and these are what CloseWindow later sets back.
  start = HardwareCursor.Start & 0x0F;
  end = HardwareCursor.End & 0x0F;
}

void SetCursorPos(int col, int row) {
  HardwareCursor.Col = static_cast<uint8_t>(col);
  HardwareCursor.Row = static_cast<uint8_t>(row);
}

void SetCursorShape(uint8_t start, uint8_t end) {
  HardwareCursor.Start = start;
  HardwareCursor.End = end;
}

void CursorNormal() {
  if (VideoSegment == MonochromeSegment) SetCursorShape(13, 14);
  else SetCursorShape(6, 7);
}

void CursorInsert() {
  if (VideoSegment == MonochromeSegment) SetCursorShape(9, 14);
  else SetCursorShape(5, 7);
}

void CursorHidden() { SetCursorShape(14, 0); }
