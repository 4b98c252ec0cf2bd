// The line between DSZ's terminal and the lrzsz program. The program never
// touches the terminal's input or output: DSZ starts it with its standard
// input and output on pipes and relays the bytes itself, so nothing the
// program does to a terminal when it ends (lrzsz restores and flushes the
// line) can drop the last bytes it sent before the far end read them. Nor
// does anything else reach the line: the program's standard error (lrzsz
// writes on it whenever it is not the line, and a stray CR among the
// protocol's last bytes spoils a transfer's end) is a pipe of its own, read
// as its reports (dsz_driver_reports.h) and summed up once the program has ended
// and the terminal's mode is back.
//
// While the program runs, a terminal on standard input is in raw mode:
// eight clean bits each way, no echo, no line editing, no CR/LF changes, no
// XON/XOFF and no signal characters. The line carries binary data (an
// Xmodem block may hold any byte, 0x03 included), so Ctrl-C on the line is
// a byte for the program, as lrzsz itself sets up a Zmodem line; a transfer
// is stopped from the far end, which cancels it (CAN CAN CAN...): five CAN
// in a row from the terminal (Ctrl-X five times) always end the program,
// which gets a second to end by itself, then SIGTERM, then SIGKILL two
// seconds later. DSZ ignores SIGINT and SIGQUIT meanwhile; the program gets
// every signal at its default handling. When the program has ended and its last output has been handed
// to the terminal, the saved mode comes back once that output is drained,
// without discarding anything, but with the line kept quiet until DSZ ends
// (dsz_line_end.h): what the far end sends after the program ended is
// dropped then, never left for the next reader.
//
// Once the far end has answered, it may fall silent: no byte from it for
// SilenceMs (and, in a send, none of the driver's taken by it either) ends
// the driver at once as well; what arrived stays for resuming.
//
// A run of CAN from the terminal before the far end answered is the user's
// Ctrl-X: lrzsz may end on fewer than five, and DSZ then takes the rest of
// the run (waiting GraceMs at most for each) rather than leave it to be
// echoed, and reports the cancel.
//
// The far end may never answer (no Zmodem at the user's terminal, or tmux
// in between, which drops the protocol's control characters): until DSZ
// has seen it take part, it waits AnswerWaitMs at most, then ends the
// driver at once (SIGTERM, then SIGKILL two seconds later), and on a
// terminal clears what the driver showed meanwhile (its headers, runs of
// "C") so that the summary follows the announcement.
//
// A Zmodem session ends with the receiver answering the sender's ZFIN and
// the sender's "OO". Senders lose that "OO" now and then (lrzsz's sz
// flushes it away on a pty), and rz would wait three times ten seconds,
// sending ZFIN again on a terminal that no longer takes part. So once the
// driver of a Zmodem receive has answered ZFIN, DSZ waits a second at most
// for the "OO", then hands it to the driver itself.
//
// SIGHUP and SIGTERM (the terminal hung up, or ssh's link ended) do not end
// DSZ while it holds them: the driver is ended, and DSZ goes on to put away
// what arrived before it ends with the signal's status.
//
// Standard input and output that are not terminals (pipes, fifos) are
// relayed the same way, without the mode changes and the clearing.
#pragma once

#include <string>
#include <vector>

#include "dsz/dsz_driver_reports.h"

// What shows that the far end takes part.
enum class FarEndAnswer {
  ZmodemHeader,  // "*" ZDLE, the start of every Zmodem header
  Block,         // SOH, STX or EOT: an Xmodem or Ymodem sender's block
  Request,       // 'C', 'G' or NAK: an Xmodem or Ymodem receiver asking for one
};

struct LineRun {
  std::vector<std::string> Names;  // the program: the first of these that starts
  std::vector<std::string> Arguments;
  std::string WorkingDirectory;  // empty: the current one
  int Directory = -1;            // an open directory to run it in instead (entered by descriptor)
  // The far end sends raw Xmodem or Ymodem blocks, in which CAN bytes are
  // data: a run of them followed by more data is no cancel.
  bool DataFromTerminal = false;
  bool Sending = false;  // the driver sends: its output is the data
  FarEndAnswer Answer = FarEndAnswer::ZmodemHeader;
  int AnswerWaitMs = 0;          // 0: as long as the driver waits
  bool SuppliesClosing = false;  // a Zmodem receive: see "OO" above
  int SilenceMs = 0;             // the far end's longest silence once it answered; 0: no limit
  bool ThroughTmux = false;      // the output goes out through tmux's passthrough (tmux_passthrough.h)
  long TmuxCells = 0;            // of the smallest terminal that shows tmux's pane, then
};

struct LineOutcome {
  int Status = 0;          // the program's exit status, 128 + signal when killed
  bool Started = false;    // false: 127 (no such program) or 126 (directory), said on standard error
  bool Cancelled = false;  // Ctrl-X five times on the terminal (not the far end answering a driver's cancel)
  bool SignalledByDsz = false;   // DSZ sent the driver SIGTERM (and maybe SIGKILL)
  bool NoAnswer = false;         // ended by DSZ: the far end never answered
  bool ClosingSupplied = false;  // the sender's "OO" never came; DSZ handed it over
  bool ClosingCame = false;      // the sender's "OO" came
  bool Silent = false;           // ended by DSZ: the far end fell silent for SilenceMs
  double Elapsed = 0;            // seconds the program ran
};

// Runs the program, relaying this terminal to and from it as described
// above, and waits for it; what it reports on standard error goes to
// reports.
LineOutcome RunOnLine(const LineRun& run, DriverReports& reports);

// From now on SIGHUP and SIGTERM are held: they end a driver RunOnLine
// runs, and HeldSignal() tells the first that came (0: none).
void HoldEndingSignals();
int HeldSignal();
