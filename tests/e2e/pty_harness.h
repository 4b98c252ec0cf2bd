// End-to-end harness: runs a built program in a pseudo-terminal, the way a
// user's shell runs it (a job of its own under a session leader that owns
// the terminal), shows what it writes on an emulated terminal (libvterm),
// answers the emulator's replies back to it, sends keystrokes, mouse
// reports and signals, reads the emulated screen back as UTF-8 text and
// waits for the program's end. In the middle of a run the terminal can be
// handed to another program (a protocol peer) and taken back.
//
// Every wait blocks in poll() with a time limit; nothing spins.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The Porthaul executable of this build tree.
std::string PorthaulBinary();

struct SessionOptions {
  std::string Program;                 // empty: PorthaulBinary()
  std::vector<std::string> Arguments;  // the words after the program name
  // Changes to the harness's own environment: a value sets the variable,
  // std::nullopt removes it. TERM=xterm-256color, LANG=C.UTF-8, and LINES,
  // COLUMNS, NO_COLOR, LC_ALL, LC_CTYPE and ESCDELAY removed are the defaults.
  std::map<std::string, std::optional<std::string>> Environment;
  int Columns = 80;
  int Rows = 25;
  std::string WorkingDirectory;      // empty: the harness's own
  bool InputFromNullDevice = false;  // standard input not a terminal
  bool OutputToNullDevice = false;   // standard output not a terminal
  bool CaptureErrorOutput = false;   // standard error into ErrorOutput()
  // How the emulated terminal answers a request for its cursor position
  // (ESC [ 6 n): at once, never, or late (just before the next bytes sent
  // to the program).
  enum class PositionAnswers { AtOnce, Never, Late };
  PositionAnswers PositionAnswer = PositionAnswers::AtOnce;
  // false: the emulated terminal has no left and right margins, as tmux
  // and GNU screen have none: it ignores DECLRMM (ESC [ ? 69 h/l) and
  // DECSLRM (ESC [ n ; n s), so setting margins neither homes the cursor
  // nor confines a scroll. RawOutput still holds them.
  bool Margins = true;
};

struct PtySession;
void EndSession(PtySession* session);  // kills what still runs, frees all
using SessionHandle = std::unique_ptr<PtySession, void (*)(PtySession*)>;

// Starts the program; never null (a program that cannot be started ends
// with status 127, which WaitForExit reports).
SessionHandle StartSession(const SessionOptions& options);
// The harness's terminal as the client of a new session of a tmux server of
// its own (socket, configuration file), running command in directory; the
// tmux the tests themselves may run in is not inherited.
SessionOptions TmuxClientOptions(const std::string& socket, const std::string& configuration,
                                 const std::string& directory, const std::string& command);

// ---- Input to the program.
void SendBytes(PtySession& session, const std::string& bytes);  // raw, as typed
enum class TerminalKey {
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  Enter,
  Escape,
  Backspace,
  Tab,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10
};
// The key as the emulated terminal sends it in its current modes (cursor
// key mode, keypad mode), as an xterm would.
void SendKey(PtySession& session, TerminalKey key);
// A mouse button press and release at a cell (1-based), and a wheel step;
// reported only when the program asked for mouse reports.
void SendMouseClick(PtySession& session, int column, int row, int button);  // 1 left, 3 right
void SendWheel(PtySession& session, int column, int row, bool up);
void SendSignal(PtySession& session, int signalNumber);  // to the program itself
// Writes bytes on the terminal as another program would (a `wall` message,
// line noise): they reach the emulated screen, not the program's input.
void WriteFromElsewhere(PtySession& session, const std::string& bytes);
int ProgramProcessId(const PtySession& session);

// ---- The emulated terminal.
// Takes in what the program wrote so far, waiting up to timeoutMs for the
// first bytes (0: only what is there).
void TakeOutput(PtySession& session, int timeoutMs);
// Waits until text appears anywhere on the screen; false on timeout.
bool WaitForText(PtySession& session, const std::string& utf8, int timeoutMs);
// Waits until text is no longer anywhere on the screen.
bool WaitForTextGone(PtySession& session, const std::string& utf8, int timeoutMs);
// Waits until the raw bytes written by the program (from the start) hold bytes.
bool WaitForOutput(PtySession& session, const std::string& bytes, int timeoutMs);
// Waits until condition() holds, taking in output meanwhile; false on timeout.
bool WaitUntil(PtySession& session, const std::function<bool()>& condition, int timeoutMs);
// Waits until the program has written nothing for quietMs (at most timeoutMs).
void WaitForQuiet(PtySession& session, int quietMs, int timeoutMs);
std::string RowText(const PtySession& session, int row);  // 1-based, trailing blanks kept
std::string ScreenText(const PtySession& session);        // rows joined by "\n"
struct CellLook {
  std::string Text;  // UTF-8 of the cell, " " when empty
  int Foreground;    // palette index, -1 for the default colour
  int Background;    // palette index, -1 for the default colour
  bool Bold;
  bool Blink;
  bool Reverse;
};
CellLook CellAt(const PtySession& session, int column, int row);
// Whether two cells look the same: the same glyph, colours and modes,
// except that a blank shows only its background (reversed, its
// foreground), whatever else it was written with.
bool LooksAlike(const CellLook& a, const CellLook& b);
// The cells (row by row) of a fresh screen of columns x rows after bytes
// whose rows end in line feeds, as tmux's capture-pane -e gives a pane.
std::vector<CellLook> CellsOfCapture(const std::string& capture, int columns, int rows);
struct TerminalModes {
  bool AlternateScreen;
  bool CursorVisible;
  int MouseReporting;  // 0 off, else the emulator's mouse mode
  int CursorColumn;    // 1-based
  int CursorRow;
  int Bells;  // BEL characters seen so far
};
TerminalModes ModesOf(const PtySession& session);
// Lines that scrolled off the top of the normal screen, oldest first.
const std::vector<std::string>& ScrolledLines(const PtySession& session);
// Everything the program wrote to the terminal, from the start.
const std::string& RawOutput(const PtySession& session);
std::string ErrorOutput(PtySession& session);  // with CaptureErrorOutput
void ResizeTerminal(PtySession& session, int columns, int rows);
// The terminal's line settings as the program left them (the pty's termios):
// true when canonical input and echo are on, as a shell leaves them.
bool TerminalInCookedMode(const PtySession& session);
// Bytes waiting in the terminal's input queue that nobody has read (for
// example a keystroke a program pushed into it on its way out).
std::string UnreadTerminalInput(PtySession& session);

// ---- Ending.
struct ProgramEnd {
  bool Ended;    // false: still running at the time limit
  int ExitCode;  // exit status, or -1 when killed by a signal
  int Signal;    // the signal that killed it, or 0
};
ProgramEnd WaitForExit(PtySession& session, int timeoutMs);
// The same without reading the terminal meanwhile: output the program
// writes stays unread, so a program with more to write finds the terminal
// taking no more (a stalled link, a paused terminal).
ProgramEnd WaitForExitWithoutReading(PtySession& session, int timeoutMs);
// Waits until the program is stopped (job control), or running again.
bool WaitForStopped(PtySession& session, int timeoutMs);
bool WaitForContinued(PtySession& session, int timeoutMs);
// Closes the terminal's master side: the program sees a hang-up of its
// terminal (end of input), without a signal from its session leader.
void CloseTerminal(PtySession& session);

// ---- Handing the terminal to a peer program.
// Runs argv[0] (searched on PATH) in workingDirectory as the far end of a
// serial line: the harness carries every byte the program writes to the
// terminal into the peer's standard input and every byte of the peer's
// standard output into the terminal's input, unchanged. (The peer gets
// pipes, not the terminal's master side: a program's own terminal settings
// steps there would act on Porthaul's side.) Its standard error goes to
// PeerErrorOutput. Nothing reaches the emulator meanwhile. Returns the
// peer's exit status (128 + signal when killed, -1 when it ran past
// timeoutMs and was killed). Afterwards the harness goes on reading the
// terminal.
int RunPeerOnTerminal(PtySession& session, const std::vector<std::string>& argv,
                      const std::string& workingDirectory, int timeoutMs);
const std::string& PeerErrorOutput(const PtySession& session);
