// What a user is told when the terminal is smaller than the full screen
// needs, and the text broken into lines between words for a narrow
// terminal. Pure: the size and whether Porthaul runs inside tmux in, text
// out.
#pragma once

#include <string>
#include <string_view>

// How to get a terminal of at least 80 x 23 from one of columns x rows:
// narrower than 80, widen it (inside tmux: the pane, or zoom it with
// "tmux resize-pane -Z"); only one row short inside tmux, hide tmux's status
// line (or zoom); shorter still, make it taller (or zoom). Outside tmux,
// make the window larger, or set the size with stty.
std::string SizeAdvice(int columns, int rows, bool inTmux);

// text broken between words into lines of at most width columns (ASCII),
// each but the last ended by lineEnd; a word longer than a line is cut. A
// width below 1 leaves the text one line.
std::string BrokenAtWords(std::string_view text, int width, std::string_view lineEnd);
