// The emulated BIOS keyboard type-ahead buffer: the head word at offset 1Ah,
// the tail word at 1Ch and 16 two-byte slots at 1Eh to 3Dh of the BIOS data
// area, wrapping as on the PC. Terminal input is appended here by the
// platform; StuffKey writes the tail itself.
#pragma once

#include <cstdint>

constexpr uint16_t TypeAheadHeadOffset = 0x1A;
constexpr uint16_t TypeAheadTailOffset = 0x1C;
constexpr uint16_t TypeAheadFirstSlot = 0x1E;  // 30
constexpr uint16_t TypeAheadLastSlot = 0x3C;   // 60: the last slot's offset

extern uint8_t BiosDataArea[256];

uint16_t ReadBiosWord(uint16_t offset);
void WriteBiosWord(uint16_t offset, uint16_t value);

// Empties the buffer: head and tail both at the first slot.
void ResetTypeAhead();
bool TypeAheadEmpty();
// Appends one keystroke when there is room (one slot always stays free, as
// on the PC). False when the buffer is full.
bool TypeAheadPut(uint8_t character, uint8_t scanCode);
// Takes the keystroke at the head. False when the buffer is empty.
bool TypeAheadTake(uint8_t& character, uint8_t& scanCode);
// True when a keystroke with character 0 and scan code 1 waits (the one that
// the exit sequence leaves for the next reader).
bool TypeAheadHoldsExitKeystroke();
