// The terminal once the driver has ended. The far end's program may go on
// talking a little (its last headers, a cancel, the padding of a last block,
// a shell line once it has handed its terminal back): none of that may be
// echoed, act as a signal character or wait in the queue for the user's
// shell. So when DSZ gives the terminal its saved mode back, it keeps the
// line quiet (no echo, no line editing, no signal characters; output as
// saved, for DSZ's own lines) until it ends, and then drops what the far end
// still sends until the line has been quiet for a moment (two seconds at
// most) before the saved mode comes back.
//
// A far end that had not started when DSZ gave up waiting for it may start
// later: it is sent the cancel that ends a Zmodem session (eight CAN, then
// backspaces that erase them where a terminal shows them), as a receiver
// that gives up does.
#pragma once

#include <termios.h>

// The saved mode without echo, line editing or signal characters, the line
// drained and found restored when DSZ exits.
void KeepLineQuietUntilExit(const termios& found);
// The cancel, on standard output.
void CancelLateFarEnd();
// What KeepLineQuietUntilExit sets: found with input taken as it comes,
// unechoed, with no signal characters; output unchanged.
termios QuietModeOf(const termios& found);
