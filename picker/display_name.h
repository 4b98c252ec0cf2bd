// How a name is laid out in the picker's fixed columns. A real name is
// first split into the characters the screen shows (platform/code_page_437:
// in its own script on a UTF-8 terminal, else code page 437 with "?" for
// the rest); every width, cut and padding counts columns, not bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/code_page_437.h"
#include "platform/video_memory.h"

// A text laid out in screen cells: one code page 437 byte per cell, and
// what each cell carries beyond code page 437 (all plain for most names).
struct CellLine {
  std::string Characters;
  std::vector<CellText> Texts;  // one per cell
  void Append(const ShownCharacter& character);
  void Append(std::string_view codePage437);
  void Append(const CellLine& line);
  bool AllPlain() const;
};

// The characters of a real name as this terminal shows them.
std::vector<ShownCharacter> ShownName(std::string_view realName);

// True for the 8.3 shape: 1 to 8 columns, then at most one dot followed by
// 1 to 3 columns, and no other dot.
bool FitsShortShape(const std::vector<ShownCharacter>& name);
bool FitsShortShape(std::string_view shownName);  // a code page 437 text

// The 13-column name column of a list row. An 8.3-shaped name with a dot:
// the part before it padded to 9, the dot and the extension padded to 4.
// Any other name: see FitToColumns.
CellLine NameColumnCells(std::string_view realName);

// Characters in exactly width columns: padded with blanks when narrower;
// when wider, cut in the middle: the first third, "~" and the end, so that
// names differing only in their last characters or extension stay
// distinct. A double-width character is never split (a column it leaves
// is a blank at the end). Pre: width >= 2.
CellLine FitToColumns(const std::vector<ShownCharacter>& characters, size_t width);
std::string FitToColumn(std::string_view shownText, size_t width);  // a code page 437 text
