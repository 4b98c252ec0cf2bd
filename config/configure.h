// The configuration forms and saving the Settings into the executable: the
// three forms on the form editor, the save question and, when a save fails,
// the reason on row 25. The file work itself is settings_store's.
#pragma once

#include <cstddef>
#include <string>

// Shows form 1 Uploads, 2 Downloads or 3 Other over the desktop, lets the
// user edit the Settings in place, tidies the yes/no answers and, when the
// form was accepted with End, asks on row 25 whether to save. The edits stay
// in memory however the form was left; the caller rebuilds the menu text
// and the colours afterwards.
void Configure(int item);

// Writes the Settings block over its place in the program file. On failure
// it shows one line with the reason on row 25, waits for a key and returns
// false; the Settings in memory are kept as they are.
bool SaveSettings();
