// The characters of the video memory in a locale whose codeset is not
// UTF-8: every code page 437 glyph becomes one printable ASCII byte, the
// line, box, shade and block characters from the terminal's alternate
// character set where it has the one needed, everything else a stand-in.
#pragma once

#include <cstdint>

#include "platform/terminal/terminal_capabilities.h"

struct AsciiGlyph {
  char Byte;       // 20h-7Eh
  bool Alternate;  // sent with the alternate character set on
};

// The glyph of code (0-255) on the terminal of caps: frames as + - |,
// shades and blocks as #, the pointers as > and <, arrows as ^ v < >,
// letters and other signs beyond ASCII as ?, where the terminal's alternate
// character set lacks them.
AsciiGlyph AsciiGlyphOf(const TerminalCapabilities& caps, uint8_t code);
