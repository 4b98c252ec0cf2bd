// The single-line editor: one line of text in a field of fixed width on one
// screen row, in overwrite or insert mode, with a click on every key.
#pragma once

#include <cstdint>
#include <string>

// Edits text (at most 80 characters) in a field of width characters at
// (column, row), drawn light grey on black with "_" padding. Enter hands the
// working text back (abort 0); Esc sets abort to 1 and leaves text unchanged.
// Every call starts in overwrite mode on the first character and ends with
// the normal cursor shape. Pre: 1 <= width, column + width - 1 <= 80.
void EditLine(uint8_t column, uint8_t row, uint8_t width, std::string& text, int16_t& abort);
