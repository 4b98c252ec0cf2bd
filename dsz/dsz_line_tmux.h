// The line's ends through tmux's passthrough (see tmux_passthrough.h): the
// driver's output is read as far as the wrapper has room for it and handed
// on wrapped, the terminal's keys are mended, and the last wrapping is
// ended. For the line's own files only.
#pragma once

#include "dsz/dsz_line_ends.h"
#include "dsz/tmux_passthrough.h"

// Reads the driver's output from fd into output, wrapped.
Flow ReadWrapped(int fd, Passing& output, TmuxWrapping& wrapping);
// Reads the terminal's keys from fd into input, mended; the receiver's
// answers among them go to the wrapping.
Flow ReadMended(int fd, Passing& input, TmuxKeys& keys, TmuxWrapping& wrapping);
// Writes the end of an open wrapping to the terminal (fd, -1 once given
// up), waiting for it to take it.
void EndWrappingOn(int fd, TmuxWrapping& wrapping);
