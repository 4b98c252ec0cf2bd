// The line between DSZ's terminal and the lrzsz program. The program never
// touches the terminal's input or output: DSZ starts it with its standard
// input and output on pipes and relays the bytes itself, so nothing the
// program does to a terminal when it ends (lrzsz restores and flushes the
// line) can drop the last bytes it sent before the far end read them. Nor
// does anything else reach the line: the program's standard error (lrzsz
// writes on it whenever it is not the line, and a stray CR among the
// protocol's last bytes spoils a transfer's end) is kept and shown on
// standard error once the program has ended and the terminal's mode is
// back.
//
// While the program runs, a terminal on standard input is in raw mode:
// eight clean bits each way, no echo, no line editing, no CR/LF changes, no
// XON/XOFF and no signal characters. The line carries binary data (an
// Xmodem block may hold any byte, 0x03 included), so Ctrl-C on the line is
// a byte for the program, as lrzsz itself sets up a Zmodem line; a transfer
// is stopped from the far end, which cancels it (CAN CAN CAN...). DSZ
// ignores SIGINT and SIGQUIT meanwhile; the program keeps their default
// handling. When the program has ended and its last output has been handed
// to the terminal, the saved mode comes back once that output is drained,
// without discarding anything; what the far end sends after the program
// ended stays in the terminal's queue for the next reader.
//
// Standard input and output that are not terminals (pipes, fifos) are
// relayed the same way, without the mode changes.
#pragma once

#include <string>
#include <vector>

// Runs the first of names that can be started, with arguments, in
// workingDirectory (the current one when empty), relaying this terminal to
// and from it as described above, and waits for it. Returns its exit status
// (128 + signal when killed); 127 with a message on standard error when none
// of the names can be started, 126 when the working directory cannot be
// entered.
int RunOnLine(const std::vector<std::string>& names, const std::vector<std::string>& arguments,
              const std::string& workingDirectory);

// Replaces this process by the first of names that can be started. Returns
// only when none can: 127, with a message on standard error.
int ExecuteDriver(const std::vector<std::string>& names, const std::vector<std::string>& arguments);
