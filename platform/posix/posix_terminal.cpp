#include "platform/posix/posix_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>


TerminalSession Session;

namespace {

constexpr const char* MouseOn = "\x1b[?1000h\x1b[?1006h";   // press and release, SGR form
constexpr const char* MouseOff = "\x1b[?1006l\x1b[?1000l";

termios FoundSettings;     // the line settings found at start
int SelfPipe[2] = {-1, -1};
bool ContinueHandled = false;  // the SIGCONT after our own stop was acted on already
constexpr int ForegroundRecheckMs = 200;  // an orphaned group cannot be stopped: sleep instead

// Noted by the handlers as the signals arrive: how many SIGCONTs came, how
// many there had been when the last SIGTSTP came, and whether an ending
// signal waits to be acted on.
volatile sig_atomic_t ContinueCount = 0;
volatile sig_atomic_t ContinueCountAtStop = 0;
volatile sig_atomic_t EndingSignalNoted = 0;

[[noreturn]] void Refuse(const std::string& reason) {
  std::string line = "porthaul: " + reason + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  std::exit(2);
}

// How to get a large enough terminal: inside tmux a window of 80 x 24
// leaves 80 x 23 above its status line, and stty cannot change a pane.
std::string SizeAdvice() {
  if (std::getenv("TMUX") != nullptr)
    return "make the tmux window larger, or hide tmux's status line with \"tmux set status off\"";
  return "make the window larger, or set the size with \"stty rows 25 cols 80\"";
}

bool NameStartsWithAny(const char* term, std::initializer_list<const char*> prefixes) {
  std::string name = term;
  for (const char* prefix : prefixes)
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

bool ReportsMouse(const char* term, const TerminalCapabilities& caps) {
  if (std::string(term) == "linux") return false;
  return !caps.MouseKey.empty() || NameStartsWithAny(term, {"xterm", "screen", "tmux", "rxvt"});
}

bool SpeakerAnswers() { return ioctl(STDOUT_FILENO, KIOCSOUND, 0) == 0; }

termios RawSettings() {
  termios raw = FoundSettings;
  raw.c_iflag &= ~(IGNBRK | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);  // ISIG stays: Ctrl-C, Ctrl-\, Ctrl-Z
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// A child that made its own process group the terminal's foreground and
// died without handing it back would leave Porthaul in the background,
// stopped by its next terminal step. A living foreground group (the user's
// shell after Ctrl-Z and bg) keeps the terminal.
void TakeForegroundBack() {
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  if (foreground <= 0 || foreground == getpgrp()) return;
  if (kill(-foreground, 0) == 0 || errno != ESRCH) return;
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetpgrp(STDIN_FILENO, getpgrp());
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void NoteSignal(int signalNumber) {
  int saved = errno;
  if (signalNumber == SIGCONT) ContinueCount = ContinueCount + 1;
  if (signalNumber == SIGTSTP) ContinueCountAtStop = ContinueCount;
  if (signalNumber == SIGINT || signalNumber == SIGTERM || signalNumber == SIGHUP ||
      signalNumber == SIGQUIT)
    EndingSignalNoted = 1;
  unsigned char byte = static_cast<unsigned char>(signalNumber);
  ssize_t ignored = write(SelfPipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

void CatchSignal(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

void RestoreAtExit() { LeaveProgramModes(); }

bool InForeground() {
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  if (foreground <= 0 || foreground == getpgrp()) return true;  // no terminal left: nothing to wait for
  return kill(-foreground, 0) != 0 && errno == ESRCH;  // a dead group's terminal is taken back
}

// Continued in the background (bg, or a shell quicker than our stop):
// stopped again as a background job touching its terminal would be, until
// job control brings Porthaul to the foreground. A group that cannot be
// stopped (orphaned) sleeps and looks again. An ending signal stops the wait.
void WaitUntilForeground() {
  while (!InForeground() && !EndingSignalNoted) {
    raise(SIGTTOU);
    if (InForeground() || EndingSignalNoted) return;
    pollfd signals = {SelfPipe[0], POLLIN, 0};
    poll(&signals, 1, ForegroundRecheckMs);
  }
}

// Back from a stop: the console view follows the shell's new line, where
// the cursor's row is drawn whole again; the full screen repaints.
void Resume() {
  WaitUntilForeground();
  if (Session.View == ScreenView::ConsoleRows || Session.View == ScreenView::ConsoleLine) {
    Session.View = ScreenView::ConsoleLine;
    int start = (HardwareCursor.Row - 1) * ScreenColumns * 2;
    for (int i = start; i < start + ScreenColumns * 2; ++i)
      Session.Shown.Cells[i] = static_cast<uint8_t>(~VideoMemory[i]);
  }
  EnterProgramModes();
}

// Ctrl-Z: the terminal as found, stop; on resume take it back and repaint.
// Started through a wrapper, Porthaul may already be in the background here
// (the wrapper stopped first and the shell took the terminal): the restore
// still happens (SIGTTOU blocked), and when the shell has already continued
// the job, the stop is skipped.
void Suspend() {
  LeaveProgramModes();
  if (ContinueCount == ContinueCountAtStop) {
    CatchSignal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    CatchSignal(SIGTSTP, NoteSignal);
  }
  Resume();
  ContinueHandled = true;
}

void ActOnSignal(int signalNumber) {
  switch (signalNumber) {
    case SIGINT: EndWithTerminalRestored(130);
    case SIGTERM: case SIGHUP: case SIGQUIT: EndWithTerminalRestored(128 + signalNumber);
    case SIGTSTP: Suspend(); break;
    case SIGCONT:
      if (!ContinueHandled) Resume();
      ContinueHandled = false;
      break;
    case SIGWINCH:
      ReadTerminalSize();
      Session.RepaintAll = true;
      break;
    default: break;
  }
}

}  // namespace

void OpenTerminalSession() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    Refuse("standard input and output must be a terminal");
  const char* term = std::getenv("TERM");
  std::string error;
  if (!LoadTerminalCapabilities(term, Session.Caps, error)) Refuse(error);
  ReadTerminalSize();
  if (Session.Columns == 0 && Session.Rows == 0) {  // the terminal tells no size: terminfo's
    Session.Columns = Session.Caps.Columns;
    Session.Rows = Session.Caps.Lines;
  }
  if (!TerminalLargeEnough())
    Refuse("the terminal is " + std::to_string(Session.Columns) + " x " + std::to_string(Session.Rows) +
           "; Porthaul needs at least 80 x 23 (" + SizeAdvice() + ")");
  Session.Caps.Utf8 = LocaleIsUtf8();
  if (tcgetattr(STDIN_FILENO, &FoundSettings) != 0)
    Refuse("standard input and output must be a terminal");
  Session.MouseReporting = ReportsMouse(term, Session.Caps);
  Session.ToneDevice = SpeakerAnswers();
  std::atexit(RestoreAtExit);
}

void EnterProgramModes() {
  TakeForegroundBack();
  termios raw = RawSettings();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  Session.ModesOn = true;
  std::string bytes = Session.Caps.KeypadOn;
  if (!Session.Caps.Utf8) bytes += Session.Caps.EnableAlternateCharset;
  if (Session.MouseReporting) bytes += MouseOn;
  WriteTerminal(bytes);
  if (Session.View == ScreenView::FullScreen) UseAlternateScreen(true);
  Session.RepaintAll = true;
  Session.Shown.LookKnown = false;
  Session.Shown.Attribute = -1;
}

void LeaveProgramModes() {
  if (!Session.ModesOn) return;
  // Also from the background (a stop through a wrapper, an ending signal):
  // with SIGTTOU blocked the restore is done instead of stopping Porthaul.
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  const TerminalCapabilities& caps = Session.Caps;
  std::string bytes = caps.ResetAttributes + caps.DefaultCursorShape + caps.ShowCursor;
  if (Session.MouseReporting) bytes += MouseOff;
  bytes += Session.Caps.KeypadOff;
  WriteTerminal(bytes);
  UseAlternateScreen(false);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &FoundSettings);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  Session.ModesOn = false;
}

void UseAlternateScreen(bool on) {
  if (Session.InAlternateScreen == on) return;
  WriteTerminal(on ? Session.Caps.EnterFullScreen : Session.Caps.LeaveFullScreen);
  Session.InAlternateScreen = on;
}

void WriteTerminal(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
    } else if (put < 0 && errno == EAGAIN) {  // a child left the terminal non-blocking
      pollfd ready = {STDOUT_FILENO, POLLOUT, 0};
      poll(&ready, 1, 100);
    } else if (put < 0 && errno != EINTR) {
      return;  // hung up: nobody sees it
    }
  }
}

bool ReadTerminalSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    Session.Columns = size.ws_col;
    Session.Rows = size.ws_row;
  }
  return TerminalLargeEnough();
}

bool TerminalLargeEnough() { return Session.Columns >= FewestColumns && Session.Rows >= FewestRows; }

void InstallSignalHandlers() {
  if (pipe2(SelfPipe, O_CLOEXEC | O_NONBLOCK) != 0) Refuse("cannot create a pipe");
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH})
    CatchSignal(signalNumber, NoteSignal);
  CatchSignal(SIGCHLD, SIG_DFL);  // an inherited "ignore" would hide a child's end
  CatchSignal(SIGPIPE, SIG_IGN);
}

int SignalPipe() { return SelfPipe[0]; }

void HandlePendingSignals() {
  unsigned char noted[64];
  ssize_t got;
  while ((got = read(SelfPipe[0], noted, sizeof noted)) > 0) {
    for (ssize_t i = 0; i < got; ++i)  // ending first, whatever came before it
      if (noted[i] == SIGINT || noted[i] == SIGTERM || noted[i] == SIGHUP || noted[i] == SIGQUIT)
        ActOnSignal(noted[i]);
    for (ssize_t i = 0; i < got; ++i) ActOnSignal(noted[i]);
  }
}

void EndWithTerminalRestored(int status) {
  LeaveProgramModes();
  _exit(status);
}
