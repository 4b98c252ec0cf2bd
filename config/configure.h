// The configuration forms and saving the Settings into the executable.
#pragma once

#include <string>

void Configure(int item);  // 1 Uploads, 2 Downloads, 3 Other
// Writes the Settings block over its place in the program file. Returns
// false and the reason when the save failed; nothing is lost in memory.
bool SaveSettings(std::string& reason);
