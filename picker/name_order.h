// The order of the listing: names compared as the sort of the picker
// compares them (picker/directory_list.h, SortEntries).
#pragma once

#include <string_view>

// Negative when a comes first, 0 for the same name. By the folded names: a
// directory's name upper-cased and a file's lower-cased (letters of every
// script), compared by bytes as on the PC, where directories beginning
// with a letter come before files beginning with one and names beginning
// with a digit or punctuation keep their places. A name beginning with a
// letter beyond ASCII sorts right after the ASCII letters of its kind: its
// folded form starts with "Z" or "z" and a byte above every letter. The
// shorter first when one folded name begins the other; then by the real
// bytes, so that the order never depends on the order of the search.
int CompareNames(std::string_view a, bool aDirectory, std::string_view b, bool bDirectory);
