// Pop-up windows and screen regions: one saved window at a time (opening one
// closes, with restore, any window still open), rectangle operations on the
// cells and the cursor's place and shape.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/video_memory.h"

struct WindowSave {
  std::vector<uint8_t> Buffer;  // saved cells, row after row, 2 bytes each
  std::vector<CellText> Texts;  // what those cells carry beyond code page 437
  uint8_t Left;                 // window's left column - 1 (the shadow column)
  uint8_t Top;                  // window's top row
  uint8_t Right;                // window's right column
  uint8_t Bottom;               // window's bottom row + 1 (the shadow row)
  uint8_t CursorCol;
  uint8_t CursorRow;
  uint8_t CursorStart;  // low 4 bits
  uint8_t CursorEnd;    // low 4 bits
};

extern int16_t OpenWindowCount;  // 0 or 1
extern WindowSave* SavedWindow;  // meaningful while OpenWindowCount is 1

void StartWindows();  // OpenWindowCount := 0
// Pre: left >= 2, bottom <= 24.
void OpenWindow(int left, int top, int right, int bottom, int fg, int bg);
void CloseWindow(bool restore);

void SetBlockAttr(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t fg, uint8_t bg);
void PutAttrs(uint8_t col, uint8_t row, uint8_t attr, uint16_t count);
void FillPattern(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t fg, uint8_t bg,
                 char character);
// buffer holds (right - left + 1) * (bottom - top + 1) * 2 bytes.
void SaveBlock(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t* buffer);
void RestoreBlock(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, const uint8_t* buffer);
void MoveBlockUp(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t toLeft, uint8_t toTop);
void MoveBlockDown(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t toLeft, uint8_t toTop);

void GetCursor(uint8_t& col, uint8_t& row, uint8_t& start, uint8_t& end);
void SetCursorPos(int col, int row);
void SetCursorShape(uint8_t start, uint8_t end);
void CursorNormal();
void CursorInsert();
void CursorHidden();
