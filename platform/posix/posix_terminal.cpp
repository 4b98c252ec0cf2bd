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

#include "platform/terminal/size_advice.h"

namespace {

constexpr const char* MouseOn = "\x1b[?1000h\x1b[?1006h";   // press and release, SGR form
constexpr const char* MouseOff = "\x1b[?1006l\x1b[?1000l";

constexpr int ForegroundRecheckMs = 200;  // an orphaned group cannot be stopped: sleep instead

// What the signal handlers write, and so the only state kept at file level:
// the self-pipe each signal goes into, and what they note as it arrives: how
// many SIGCONTs came, how many there had been when the last SIGTSTP came,
// and whether an ending signal waits to be acted on.
int SelfPipe[2] = {-1, -1};
volatile sig_atomic_t ContinueCount = 0;
volatile sig_atomic_t ContinueCountAtStop = 0;
volatile sig_atomic_t EndingSignalNoted = 0;

// The reason on standard error, broken between words where that is the
// terminal of the given width.
[[noreturn]] void Refuse(const std::string& reason, int width = 0) {
  std::string text = "porthaul: " + reason;
  std::string line = (isatty(STDERR_FILENO) ? BrokenAtWords(text, width, "\n") : text) + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  std::exit(2);
}

bool InTmux() { return std::getenv("TMUX") != nullptr; }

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

termios RawSettings(const termios& found) {
  termios raw = found;
  raw.c_iflag &= ~(IGNBRK | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);  // ISIG stays: Ctrl-C, Ctrl-\, Ctrl-Z
  // A read never waits; poll() does. A signal character empties the input
  // queue, so bytes poll() saw may be gone by the time they are read.
  raw.c_cc[VMIN] = 0;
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
void Resume(TerminalSession& session) {
  WaitUntilForeground();
  if (session.View == ScreenView::ConsoleRows || session.View == ScreenView::ConsoleLine) {
    session.View = ScreenView::ConsoleLine;
    int start = (HardwareCursor.Row - 1) * ScreenColumns * 2;
    for (int i = start; i < start + ScreenColumns * 2; ++i)
      session.Shown.Cells[i] = static_cast<uint8_t>(~VideoMemory[i]);
  }
  EnterProgramModes(session);
}

// Ctrl-Z: the terminal as found, stop; on resume take it back and repaint.
// Started through a wrapper, Porthaul may already be in the background here
// (the wrapper stopped first and the shell took the terminal): the restore
// still happens (SIGTTOU blocked), and when the shell has already continued
// the job, the stop is skipped.
void Suspend(TerminalSession& session) {
  LeaveProgramModes(session);
  if (ContinueCount == ContinueCountAtStop) {
    CatchSignal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    CatchSignal(SIGTSTP, NoteSignal);
  }
  Resume(session);
  session.ContinueHandled = true;
}

void ActOnSignal(TerminalSession& session, int signalNumber) {
  switch (signalNumber) {
    case SIGINT: EndWithTerminalRestored(session, 130);
    case SIGTERM: case SIGHUP: case SIGQUIT: EndWithTerminalRestored(session, 128 + signalNumber);
    case SIGTSTP: Suspend(session); break;
    case SIGCONT:
      if (!session.ContinueHandled) Resume(session);
      session.ContinueHandled = false;
      break;
    case SIGWINCH:
      ReadTerminalSize(session);
      session.RepaintAll = true;
      break;
    default: break;
  }
}

}  // namespace

void OpenTerminalSession(TerminalSession& session) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    Refuse("standard input and output must be a terminal");
  const char* term = std::getenv("TERM");
  std::string error;
  if (!LoadTerminalCapabilities(term, session.Caps, error)) Refuse(error);
  ReadTerminalSize(session);
  if (session.Columns == 0 && session.Rows == 0) {  // the terminal tells no size: terminfo's
    session.Columns = session.Caps.Columns;
    session.Rows = session.Caps.Lines;
  }
  if (!TerminalLargeEnough(session))
    Refuse("the terminal is " + std::to_string(session.Columns) + " x " + std::to_string(session.Rows) +
           "; Porthaul needs at least 80 x 23 (" + SizeAdvice(session.Columns, session.Rows, InTmux()) + ")",
           session.Columns);
  session.Caps.Utf8 = LocaleIsUtf8();
  if (tcgetattr(STDIN_FILENO, &session.FoundSettings) != 0)
    Refuse("standard input and output must be a terminal");
  session.MouseReporting = ReportsMouse(term, session.Caps);
  session.ToneDevice = SpeakerAnswers();
}

void EnterProgramModes(TerminalSession& session) {
  TakeForegroundBack();
  termios raw = RawSettings(session.FoundSettings);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  session.ModesOn = true;
  std::string bytes = session.Caps.KeypadOn;
  if (!session.Caps.Utf8) bytes += session.Caps.EnableAlternateCharset;
  if (session.MouseReporting) bytes += MouseOn;
  WriteTerminal(bytes);
  if (session.View == ScreenView::FullScreen) UseAlternateScreen(session, true);
  session.RepaintAll = true;
  session.Shown.LookKnown = false;
  session.Shown.Attribute = -1;
}

void LeaveProgramModes(TerminalSession& session) {
  if (!session.ModesOn) return;
  // Also from the background (a stop through a wrapper, an ending signal):
  // with SIGTTOU blocked the restore is done instead of stopping Porthaul.
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  const TerminalCapabilities& caps = session.Caps;
  std::string bytes = caps.ResetAttributes + caps.DefaultCursorShape + caps.ShowCursor;
  if (session.MouseReporting) bytes += MouseOff;
  bytes += session.Caps.KeypadOff;
  WriteTerminal(bytes);
  UseAlternateScreen(session, false);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &session.FoundSettings);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  session.ModesOn = false;
}

void UseAlternateScreen(TerminalSession& session, bool on) {
  if (session.InAlternateScreen == on) return;
  WriteTerminal(on ? session.Caps.EnterFullScreen : session.Caps.LeaveFullScreen);
  session.InAlternateScreen = on;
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

bool ReadTerminalSize(TerminalSession& session) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    session.Columns = size.ws_col;
    session.Rows = size.ws_row;
  }
  return TerminalLargeEnough(session);
}

bool TerminalLargeEnough(const TerminalSession& session) {
  return session.Columns >= FewestColumns && session.Rows >= FewestRows;
}

void InstallSignalHandlers() {
  if (pipe2(SelfPipe, O_CLOEXEC | O_NONBLOCK) != 0) Refuse("cannot create a pipe");
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH})
    CatchSignal(signalNumber, NoteSignal);
  CatchSignal(SIGCHLD, SIG_DFL);  // an inherited "ignore" would hide a child's end
  CatchSignal(SIGPIPE, SIG_IGN);
}

int SignalPipe() { return SelfPipe[0]; }

void HandlePendingSignals(TerminalSession& session) {
  unsigned char noted[64];
  ssize_t got;
  while ((got = read(SelfPipe[0], noted, sizeof noted)) > 0) {
    for (ssize_t i = 0; i < got; ++i)  // ending first, whatever came before it
      if (noted[i] == SIGINT || noted[i] == SIGTERM || noted[i] == SIGHUP || noted[i] == SIGQUIT)
        ActOnSignal(session, noted[i]);
    for (ssize_t i = 0; i < got; ++i) ActOnSignal(session, noted[i]);
  }
}

void HandleEndingSignals(TerminalSession& session) {
  if (EndingSignalNoted) HandlePendingSignals(session);
}

void EndWithTerminalRestored(TerminalSession& session, int status) {
  LeaveProgramModes(session);
  _exit(status);
}
