// The emulated text screen: 80 x 25 cells of (code page 437 character,
// attribute) laid out as on the PC, and the hardware cursor record. The
// upper layers draw into it; the real platform shows it on the terminal,
// the fake lets tests read it.
#pragma once

#include <cstdint>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int ScreenCells = ScreenColumns * ScreenRows;

// Cell (c, r) has its character at byte (r - 1) * 160 + (c - 1) * 2 and its
// attribute at the byte after it.
extern uint8_t VideoMemory[ScreenCells * 2];

struct CursorRecord {
  uint8_t Col;    // 1 to 80
  uint8_t Row;    // 1 to 25
  uint8_t Start;  // start scan line (low 4 bits)
  uint8_t End;    // end scan line (low 4 bits)
};
extern CursorRecord HardwareCursor;

// Normal = underline, insert = taller block, hidden = start after end.
enum class CursorLook { Hidden, Underline, Block };
CursorLook LookOfCursor(const CursorRecord& cursor);

// Fills every cell with a blank in attribute 07h.
void BlankVideoMemory();
