// The Information window that the menu bar's Information item shows in
// place of a drop-down box: the clock, the date and the current drive's
// figures. Draws through screen/, reads the disk and the clock through
// platform/.
#pragma once

#include <cstdint>
#include <string>

// Opens the Information window (columns 40-60, rows 3-10) with the time,
// date and the current drive's size, used and free space, and keeps the clock
// up to date until a keystroke waits. Returns with the window open and the
// key unread; sleeps between refreshes.
void ShowInformation();

// A disk figure for a value column of 9 characters: its digits when they fit,
// else a short form with a unit (1024-based), such as "4.7G".
std::string DiskFigureText(int64_t bytes);
