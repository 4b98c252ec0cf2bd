// The text of one list row: name, size or "<DIR>", date and time of an
// entry in 42 code page 437 characters.
#pragma once

#include <cstdint>
#include <string>

#include "picker/display_name.h"
#include "picker/picker_state.h"

constexpr size_t RowTextWidth = 42;

// name (13), blank, size (8), two blanks, date (9), two blanks, time (7),
// cut to 42 when a column came out wider (a 9-digit size). The blank
// placeholder gives 32 blanks. A name that would show like another of the
// list (alike) keeps a part in which they differ.
CellLine BuildRowCells(const DirEntry& entry, const AlikeNames& alike = {});
std::string BuildRowText(const DirEntry& entry, const AlikeNames& alike = {});  // its code page 437 bytes
