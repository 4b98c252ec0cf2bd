#include "platform/video_memory.h"

uint8_t VideoMemory[ScreenCells * 2];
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
  }
}
