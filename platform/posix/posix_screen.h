// The refresher and the console steps on a real terminal: shows the video
// memory in the view the program is in (the alternate screen, or the
// console's normal screen around child programs) and hands the terminal
// to a child and back. The bytes come from terminal_output.h. Each step
// works on the terminal session it is given.
#pragma once

#include <cstdint>

#include "platform/posix/posix_input.h"
#include "platform/posix/posix_terminal.h"

// Shows what changed in the video memory since the last refresh; runs
// whenever the program is about to wait. While the full-screen view does
// not fit the terminal, shows one line asking for a larger window and waits
// for a resize.
void RefreshTerminal(TerminalSession& session);
// The same in the middle of work: while the full-screen view does not fit,
// nothing is shown and nothing waits.
void RefreshTerminalWithoutWaiting(TerminalSession& session);

// Before a child program: the refresh, the terminal's cursor at the video
// cursor, visible in its normal shape, mouse and keypad off, line settings
// as found, the alternate screen left.
void HandTerminalToChild(TerminalSession& session);
// After it: Porthaul's modes again; the console view now follows the
// terminal's current line (the child's output moved it), the full-screen
// view repaints everything.
void TakeTerminalBack(TerminalSession& session);

// The start-up check, out of sight before the first frame: the repeat,
// the wrap at the last column and left and right margins are used only as
// far as the terminal shows them in one round trip (250 ms at most). In two
// steps, for work done while the answers travel: the check's bytes go out;
// then, before anything else reaches the terminal or is read from it, the
// answers are awaited and taken in (nothing to do when no check is on its
// way).
void StartTerminalCheck(TerminalSession& session, InputState& input);
void FinishTerminalCheck(TerminalSession& session, InputState& input);

// The screen operations of platform.h, on the given session.
void ClearScreen(TerminalSession& session);
void ClearScreenForExit(TerminalSession& session);
void EnterFullScreen(TerminalSession& session);
uint16_t ConsoleLineBreak(TerminalSession& session);
void VideoBlockMoved(TerminalSession& session, int left, int top, int right, int bottom, int toLeft,
                     int toTop);
