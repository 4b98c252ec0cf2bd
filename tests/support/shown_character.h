// The character an emulator shows for a cell the refresher wrote: its code
// page 437 glyph on a UTF-8 terminal, else its stand-in or, from the
// terminal's line-drawing set, what a VT100 draws for it. Shared by the
// refresher's tests and its fuzz target.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/terminal/ascii_glyphs.h"
#include "platform/terminal/code_page_437.h"
#include "platform/terminal/terminal_capabilities.h"

// What a VT100 shows for a byte in its line-drawing character set.
inline uint32_t LineDrawingOf(char byte) {
  static const std::pair<char, uint32_t> table[] = {
      {'`', 0x25C6}, {'a', 0x2592}, {'j', 0x2518}, {'k', 0x2510}, {'l', 0x250C}, {'m', 0x2514},
      {'n', 0x253C}, {'o', 0x23BA}, {'q', 0x2500}, {'s', 0x23BD}, {'t', 0x251C}, {'u', 0x2524},
      {'v', 0x2534}, {'w', 0x252C}, {'x', 0x2502}, {'~', 0x00B7}};
  for (const auto& [shown, codePoint] : table)
    if (shown == byte) return codePoint;
  return static_cast<unsigned char>(byte);
}

// The code point of a code page 437 glyph (one to three UTF-8 bytes).
inline uint32_t CodePointOfGlyph(uint8_t code) {
  const auto* text = reinterpret_cast<const unsigned char*>(Cp437Glyph(code));
  if (text[0] < 0x80) return text[0];
  if (text[0] < 0xE0) return ((text[0] & 0x1F) << 6) | (text[1] & 0x3F);
  return ((text[0] & 0x0F) << 12) | ((text[1] & 0x3F) << 6) | (text[2] & 0x3F);
}

// The character a cell shows: its code page 437 glyph, or in a locale that
// is not UTF-8 its stand-in or line-drawing character.
inline uint32_t ShownCharacterOf(const TerminalCapabilities& caps, uint8_t character) {
  if (caps.Utf8) return CodePointOfGlyph(character);
  AsciiGlyph glyph = AsciiGlyphOf(caps, character);
  return glyph.Alternate ? LineDrawingOf(glyph.Byte) : static_cast<unsigned char>(glyph.Byte);
}
