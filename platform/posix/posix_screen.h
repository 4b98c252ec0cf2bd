// The refresher and the console steps on a real terminal: shows the video
// memory in the view the program is in (the alternate screen, or the
// console's normal screen around child programs) and hands the terminal
// to a child and back. The bytes come from terminal_output.h.
#pragma once

// Shows what changed in the video memory since the last refresh; runs
// whenever the program is about to wait. While the full-screen view does
// not fit the terminal, shows one line asking for a larger window and waits
// for a resize.
void RefreshTerminal();
// The same in the middle of work: while the full-screen view does not fit,
// nothing is shown and nothing waits.
void RefreshTerminalWithoutWaiting();

// Before a child program: the refresh, the terminal's cursor at the video
// cursor, visible in its normal shape, mouse and keypad off, line settings
// as found, the alternate screen left.
void HandTerminalToChild();
// After it: Porthaul's modes again; the console view now follows the
// terminal's current line (the child's output moved it), the full-screen
// view repaints everything.
void TakeTerminalBack();

// Where the terminal's record has a repeat: checks, out of sight before
// the first frame, that the terminal really repeats the desktop's glyph;
// without a right answer in time, repeats are not used.
void CheckThatRepeatsWork();
