// The single-line editor.
#pragma once

#include <cstdint>
#include <string>

// Edits text in a field of width characters at (column, row). Enter hands the
// text back; Esc sets abort to 1 and leaves text unchanged.
void EditLine(uint8_t column, uint8_t row, uint8_t width, std::string& text, int16_t& abort);
