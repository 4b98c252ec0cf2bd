// How a name is laid out in the picker's fixed columns. A real name is first
// converted to code page 437 (one character per byte, "?" for what has no
// form); every width, cut and padding counts those characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// True for the 8.3 shape: 1 to 8 characters, then at most one dot followed
// by 1 to 3 characters, and no other dot.
bool FitsShortShape(std::string_view shownName);

// The 13-character name column of a list row for a real name. An 8.3-shaped
// name with a dot: the part before it padded to 9, the dot and the extension
// padded to 4. Any other name: shown from its start (see FitToColumn).
std::string NameColumnText(std::string_view realName);

// A code page 437 text in exactly width characters: padded with blanks when
// shorter, else cut with "~" in its last column. Pre: width >= 1.
std::string FitToColumn(std::string_view shownText, size_t width);
