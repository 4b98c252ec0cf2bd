/*
 * Keeps a PC-style keyboard queue inside a 256-byte image of the BIOS data area. The head and tail
 * are little-endian words holding the byte offsets of slots, and each slot is a character byte
 * followed by a scan code byte. Put writes at the tail and Take reads at the head, both stepping
 * with NextSlot, so the queue is empty whenever head equals tail.
 */
#include "platform/type_ahead.h"

uint8_t BiosDataArea[256];

namespace {

uint16_t NextSlot(uint16_t offset) {
  offset += 2;
  // Steps two bytes and wraps after the last slot: 0x3C + 2 = 0x3E lies past 0x3C, so the step
  // lands back on 0x1E.
  return offset > TypeAheadLastSlot ? TypeAheadFirstSlot : offset;
}

}  // namespace

uint16_t ReadBiosWord(uint16_t offset) {
  return static_cast<uint16_t>(BiosDataArea[offset] | (BiosDataArea[offset + 1] << 8));
}

void WriteBiosWord(uint16_t offset, uint16_t value) {
  BiosDataArea[offset] = static_cast<uint8_t>(value & 0xFF);
  BiosDataArea[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void ResetTypeAhead() {
  WriteBiosWord(TypeAheadHeadOffset, TypeAheadFirstSlot);
  WriteBiosWord(TypeAheadTailOffset, TypeAheadFirstSlot);
}

bool TypeAheadEmpty() { return ReadBiosWord(TypeAheadHeadOffset) == ReadBiosWord(TypeAheadTailOffset); }

bool TypeAheadPut(uint8_t character, uint8_t scanCode) {
  uint16_t tail = ReadBiosWord(TypeAheadTailOffset);
  uint16_t next = NextSlot(tail);
  // The queue is full when the step would reach the head, so at most 15 of the 16 slots hold keys.
  if (next == ReadBiosWord(TypeAheadHeadOffset)) return false;
  BiosDataArea[tail] = character;
  BiosDataArea[tail + 1] = scanCode;
  WriteBiosWord(TypeAheadTailOffset, next);
  return true;
}

bool TypeAheadTake(uint8_t& character, uint8_t& scanCode) {
  uint16_t head = ReadBiosWord(TypeAheadHeadOffset);
  if (head == ReadBiosWord(TypeAheadTailOffset)) return false;
  // A tail stuffed without a room test may point anywhere in 30..61; a head
  // outside the slots is put back on the first one.
  if (head < TypeAheadFirstSlot || head > TypeAheadLastSlot + 1) head = TypeAheadFirstSlot;
  character = BiosDataArea[head];
  scanCode = BiosDataArea[head + 1];
  WriteBiosWord(TypeAheadHeadOffset, NextSlot(head));
  return true;
}

bool TypeAheadHoldsExitKeystroke() {
  uint16_t head = ReadBiosWord(TypeAheadHeadOffset);
  uint16_t tail = ReadBiosWord(TypeAheadTailOffset);
  // The guard caps the walk at 16 steps, because a tail off the even slot grid would never meet
  // the head.
  for (int guard = 0; head != tail && guard < 16; ++guard) {
    if (BiosDataArea[head] == 0 && BiosDataArea[head + 1] == 1) return true;
    head = NextSlot(head);
  }
  return false;
}
