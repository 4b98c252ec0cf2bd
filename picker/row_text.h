// The text of one list row: name, size or "<DIR>", date and time of an
// entry in 42 code page 437 characters, and the way a byte count is shown.
#pragma once

#include <cstdint>
#include <string>

#include "picker/picker_state.h"

constexpr size_t RowTextWidth = 42;

// name (13), blank, size (8), two blanks, date (9), two blanks, time (7),
// cut to 42 when a column came out wider (a 9-digit size). The blank
// placeholder gives 32 blanks.
std::string BuildRowText(const DirEntry& entry);

// A size or byte total: its digits up to 9 of them; from 10 digits on a
// short form with a 1024-based unit that keeps the column width ("4.7G",
// "954M").
std::string ByteCountText(uint64_t bytes);
