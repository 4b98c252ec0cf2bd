/*
 * Holds the screen image, the extra text kept beside each cell and the cursor record, with helpers
 * that read the cursor shape and reset or compare cells.
 */
#include "platform/video_memory.h"

#include <cstring>

uint8_t VideoMemory[ScreenCells * 2];
CellText VideoText[ScreenCells];
CursorRecord HardwareCursor = {1, 1, 6, 7};

CursorLook LookOfCursor(const CursorRecord& cursor) {
  uint8_t start = cursor.Start & 0x0F;
  uint8_t end = cursor.End & 0x0F;
  if (start > end) return CursorLook::Hidden;
  // The two lowest scan lines (6-7 colour, 13-14 monochrome) are the
  // underline; anything taller is the block.
  return end - start <= 1 ? CursorLook::Underline : CursorLook::Block;
}

void BlankVideoMemory() {
  for (int i = 0; i < ScreenCells; ++i) {
    VideoMemory[i * 2] = ' ';
    VideoMemory[i * 2 + 1] = 0x07;
    VideoText[i] = CellText();
  }
}

bool SameCellText(const CellText& a, const CellText& b) {
  // Only the first Length bytes are compared, so bytes left past the length never make two texts
  // differ.
  return a.Kind == b.Kind && a.Length == b.Length && std::memcmp(a.Bytes, b.Bytes, a.Length) == 0;
}

void MakeCellPlain(int cell) {
  CellKind kind = VideoText[cell].Kind;
  if (kind == CellKind::Plain) return;
  VideoText[cell] = CellText();
  // A partner half is cleared only while it still has the matching kind, so a neighbour that was
  // already rewritten stays as it is.
  if (kind == CellKind::WideLeft && cell + 1 < ScreenCells && VideoText[cell + 1].Kind == CellKind::WideRight)
    VideoText[cell + 1] = CellText();
  if (kind == CellKind::WideRight && cell > 0 && VideoText[cell - 1].Kind == CellKind::WideLeft)
    VideoText[cell - 1] = CellText();
}
