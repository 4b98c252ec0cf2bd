// Code page 437 in both directions: the glyph of every character code as
// UTF-8 text (what the terminal shows for a cell), and the conversion of a
// UTF-8 name into the code page 437 bytes that the screen draws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The UTF-8 text of the glyph of code (0 to 255), never empty and never a
// control character: 0 and 20h are a blank, 01h-1Fh and 7Fh their symbols
// (smiley, card suits, arrows, house), FFh a no-break space.
const char* Cp437Glyph(uint8_t code);

// The code page 437 form of a UTF-8 text, one byte per character:
// printable ASCII as itself, a character of codes 80h-FFh as that code, and
// "?" for a character without a code page 437 form, a control character
// (00h-1Fh, 7Fh, 80h-9Fh) and every byte that is not valid UTF-8 (stray or
// truncated sequences, overlong forms, surrogates, beyond 10FFFFh). The
// result never holds a byte below 20h or 7Fh.
std::string DisplayNameOf(std::string_view utf8);
