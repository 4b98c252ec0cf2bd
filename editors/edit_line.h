// The single-line editor: one line of text in a field of fixed width on one
// screen row, in overwrite or insert mode, with a click on every key. The
// text may be longer than the field: the field shows a window onto it that
// follows the cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the program's editors hold: a file name as Linux allows it, and a
// command line.
constexpr size_t NameCapacity = 255;
constexpr size_t CommandCapacity = 4096;

// Edits text (at most capacity characters) in a field of width columns at
// (column, row), drawn light grey on black with "_" padding. Enter hands the
// working text back (abort 0); Esc sets abort to 1 and leaves text unchanged.
// Every call starts in overwrite mode on the first character and ends with
// the normal cursor shape. The cursor may stand one place past the end of
// the text; a character typed when the text holds capacity characters and
// none is overwritten is refused (it only clicks); a character beyond ASCII
// is refused with the error click. Pre: 1 <= width,
// column + width - 1 <= 80, width <= capacity.
void EditLine(uint8_t column, uint8_t row, uint8_t width, size_t capacity, std::string& text, int16_t& abort);
