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

// Beside each cell, what it carries beyond code page 437: a character of a
// file name shown in its own script on a UTF-8 terminal. A plain cell shows
// its code page 437 byte; a cell with text shows that text instead (its
// byte is a stand-in, "?"). A double-width character is the text of its
// left cell, and the cell to its right is marked as its second half. The
// core writes of the screen make every cell they write plain again.
enum class CellKind : uint8_t {
  Plain,      // the code page 437 byte is the character
  Narrow,     // Bytes is one character (with its combining marks), one column
  WideLeft,   // Bytes is one double-width character; the next cell is WideRight
  WideRight,  // the second column of the double-width character to its left
};
constexpr int CellTextCapacity = 14;  // a character and a few combining marks
struct CellText {
  CellKind Kind = CellKind::Plain;
  uint8_t Length = 0;                 // bytes of Bytes in use
  char Bytes[CellTextCapacity] = {};  // UTF-8
};
extern CellText VideoText[ScreenCells];
bool SameCellText(const CellText& a, const CellText& b);
// Makes a cell plain; the other half of a double-width character it held
// becomes plain too (showing its stand-in byte).
void MakeCellPlain(int cell);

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

// Fills every cell with a blank in attribute 07h; every cell is plain.
void BlankVideoMemory();
