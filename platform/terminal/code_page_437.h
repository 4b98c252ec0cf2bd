// Code page 437 in both directions: the glyph of every character code as
// UTF-8 text (what the terminal shows for a cell), and the conversion of a
// UTF-8 name into the code page 437 bytes that the screen draws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// One character of a name as the screen shows it.
struct ShownCharacter {
  uint8_t Code;      // its code page 437 form; a stand-in ("?", or the base
                     // of a combining sequence) when Text is not empty
  uint8_t Columns;   // 1, or 2 for a double-width character
  std::string Text;  // UTF-8 that the cell carries beyond code page 437: the
                     // character with its combining marks; empty when Code says it all
};

// The characters of a name as shown. Not in its own script (a terminal
// that is not UTF-8): one per character of DisplayNameOf, nothing beyond
// code page 437. In its own script: each character as itself, as many
// columns wide as the C library's wcwidth says (platform/terminal/
// character_classes.h); a character of no columns (a combining mark, the
// vowel or final jamo of decomposed Hangul) joins the character before it.
// "?", one column: control characters (C0, DEL, C1), format characters
// (zero-width and direction controls, soft hyphen), characters the C
// library calls unprintable (unassigned code points), a character of no
// columns with no shown character before it, and every invalid byte.
std::vector<ShownCharacter> ShownCharactersOf(std::string_view utf8, bool ownScript);

// One shown character found in place, its text not copied: where its bytes
// lie in the name (with the marks joined to it) and how it shows.
struct ShownCharacterAt {
  uint32_t Start, End;  // its bytes in the name
  uint8_t Code;         // as ShownCharacter::Code
  uint8_t Columns;      // 1 or 2
  bool OwnText;         // the cell carries its bytes (ShownCharacter::Text is not empty)
};

// The shown character that begins at byte `at` (< size) of a name that
// ShownCharactersOf splits at `at`: the next one of that split. Makes
// nothing; a name is walked from 0 by the End of each character.
ShownCharacterAt NextShownCharacter(std::string_view utf8, size_t at, bool ownScript);
