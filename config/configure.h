// The configuration forms and saving the Settings into the executable.
#pragma once

#include <cstddef>
#include <string>

void Configure(int item);  // 1 Uploads, 2 Downloads, 3 Other

// Writes the Settings block over its place in the program file. On failure
// it shows one line with the reason on row 25, waits for a key and returns
// false; the Settings in memory are kept as they are.
bool SaveSettings();
