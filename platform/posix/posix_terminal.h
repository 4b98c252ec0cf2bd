// The terminal Porthaul runs on: the checks at start, its line settings
// (raw while Porthaul owns it, as found while a child or the user's shell
// has it), the modes it is put in (alternate screen, keypad, mouse), the
// bytes it is sent, its size, and the signals that concern it. Signals
// arrive through a self-pipe, so every wait of the platform is one poll().
#pragma once

#include <termios.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_output.h"

// How the terminal shows the video memory.
enum class ScreenView {
  FullScreen,   // the alternate screen: the refresher repaints changes
  ConsoleRows,  // the normal screen after a clear: terminal row r is video row r
  ConsoleLine,  // the normal screen after child output: only the cursor's row,
                // drawn on the terminal's current line
  Closed,       // on the way out: nothing is drawn any more
};

// The terminal session: everything the platform knows and has set up about
// the terminal. The console runtime owns the one instance and hands it to
// the steps that need it.
struct TerminalSession {
  TerminalCapabilities Caps;
  termios FoundSettings{};      // the line settings found at start, restored on the way out
  bool MouseReporting = false;  // the terminal reports mouse presses (xterm-like)
  bool ToneDevice = false;      // the Linux console's speaker answers
  bool ModesOn = false;         // raw mode and the program's modes are in force
  bool InAlternateScreen = false;
  ScreenView View = ScreenView::FullScreen;
  int Columns = 0;  // the terminal's size
  int Rows = 0;
  TerminalShows Shown;                 // what the terminal shows, for the refresher
  bool RepaintAll = true;              // the next refresh repaints everything
  std::vector<BlockMove> MovedBlocks;  // moves since the last refresh, for the refresher
  int LineCursorCol = 0;               // console line view: the terminal cursor's column, 0 unknown
  bool ContinueHandled = false;        // the SIGCONT after our own stop was acted on already
};

// Checks standard input and output, TERM and the size, reads the
// capabilities and the locale's codeset. On failure: one line on stderr, exit status 2, nothing sent
// to the terminal and its settings untouched.
void OpenTerminalSession(TerminalSession& session);
// Raw mode (no echo, no line editing, signal keys kept), keypad mode, mouse
// reporting and, in the full-screen view, the alternate screen. Marks the
// screen for a full repaint.
void EnterProgramModes(TerminalSession& session);
// Back to the terminal as found: attributes reset, cursor visible in its own
// shape, mouse and keypad off, alternate screen left, line settings restored.
void LeaveProgramModes(TerminalSession& session);
// The line as in raw mode but with no signal characters either: bytes from
// the far end of a transfer that has ended are read and dropped, never
// echoed and never taken for Ctrl-C, Ctrl-\ or Ctrl-Z.
void QuietenLine(TerminalSession& session);
// The alternate screen on or off, when it is not already so.
void UseAlternateScreen(TerminalSession& session, bool on);

// Writes all bytes to the terminal (a hang-up drops them). While the
// terminal takes no output it sleeps; an ending signal ends the wait and
// the rest is dropped, so that the signal is acted on.
void WriteTerminal(const std::string& bytes);
// The smallest terminal the full screen fits: 80 x 23 (on 24 rows one row
// of the desktop's shading is left out, on 23 also the shadow row below it).
constexpr int FewestColumns = ScreenColumns;
constexpr int FewestRows = ScreenRows - 2;
// Reads the terminal's size into the session; true when it is at least 80 x 23.
bool ReadTerminalSize(TerminalSession& session);
bool TerminalLargeEnough(const TerminalSession& session);

// The signal handlers: termination signals, Ctrl-Z, resume and resize are
// noted in a self-pipe whose read end is SignalPipe().
void InstallSignalHandlers();
int SignalPipe();
// Acts on the signals noted so far: ends the program (terminal restored)
// on SIGINT (status 130), SIGTERM, SIGHUP or SIGQUIT (128 + signal);
// suspends on SIGTSTP; takes the terminal back on SIGCONT; notes a resize.
void HandlePendingSignals(TerminalSession& session);
// Ends the program as HandlePendingSignals would when an ending signal has
// been noted; any other signal stays noted for later.
void HandleEndingSignals(TerminalSession& session);
// Ends the program at once with the terminal restored (hang-up, end of
// input) and its input queue emptied.
[[noreturn]] void EndWithTerminalRestored(TerminalSession& session, int status);
// Empties the terminal's input queue: nothing Porthaul did not read is left
// for the program that reads the terminal next.
void EmptyTerminalInput();
