// The file picker window.
#pragma once

#include <string>

// Single mode returns the full path of one file; batch mode may return "@"
// followed by the full path of FILES.LST; Esc returns an empty text.
// Paths are never cut.
std::string PickFiles(int column, bool batch);
