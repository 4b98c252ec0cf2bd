#include "platform/posix/posix_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/terminal/size_advice.h"

namespace {

constexpr const char* MouseOn = "\x1b[?1000h\x1b[?1006h";  // press and release, SGR form
constexpr const char* MouseOff = "\x1b[?1006l\x1b[?1000l";

constexpr int ForegroundRecheckMs = 200;  // an orphaned group cannot be stopped: sleep instead

// What the signal handlers write, and so the only state kept at file level:
// the self-pipe that wakes the platform's waits, a flag for each signal
// caught (the pipe only wakes: a flood of one signal that fills it can
// crowd out no other), how many SIGCONTs came, how many there had been
// when the last SIGTSTP came, and whether an ending signal waits to be
// acted on.
int SelfPipe[2] = {-1, -1};
volatile sig_atomic_t Noted[NSIG] = {};
volatile sig_atomic_t ContinueCount = 0;
volatile sig_atomic_t ContinueCountAtStop = 0;
volatile sig_atomic_t EndingSignalNoted = 0;

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};  // acted on in this order
constexpr int OtherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
// On the way out a terminal that takes no output gets this long for the
// bytes that restore it.
constexpr int RestoreWriteMs = 300;

bool IsEndingSignal(int signalNumber) {
  for (int ending : EndingSignals)
    if (signalNumber == ending) return true;
  return false;
}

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
  if (IsEndingSignal(signalNumber)) EndingSignalNoted = 1;
  Noted[signalNumber] = 1;
  unsigned char byte = static_cast<unsigned char>(signalNumber);
  ssize_t ignored = write(SelfPipe[1], &byte, 1);  // a full pipe already wakes the next wait
  (void)ignored;
  errno = saved;
}

// The ending signals interrupt what Porthaul is doing (a write to a
// terminal that takes no output, a wait for output to drain): it gives way
// and the signal is acted on. The others let an interrupted step go on.
void CatchSignal(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = IsEndingSignal(signalNumber) ? 0 : SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signalNumber : EndingSignals) sigaddset(&set, signalNumber);
  return set;
}

// The terminal opened once more, for writing without ever blocking: a
// description of Porthaul's own, so that the one it shares with the shell
// and the drivers keeps its flags and no write needs two changes of them.
// -1 where the terminal cannot be opened by its name (another user's, say).
int OwnWriteEnd() {
  static const int end = [] {
    const char* name = ttyname(STDOUT_FILENO);
    int fd = name == nullptr ? -1 : open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat opened, shared;
    if (fd >= 0 && (fstat(fd, &opened) != 0 || fstat(STDOUT_FILENO, &shared) != 0 ||
                    !S_ISCHR(opened.st_mode) || opened.st_rdev != shared.st_rdev)) {
      close(fd);
      fd = -1;
    }
    return fd;
  }();
  return end;
}

// Writes bytes to the terminal without ever blocking in write(): while the
// terminal takes no more, sleeps until it does. Gives up when an ending
// signal has come (givesWay), or after limitMs (>= 0). Returns how many
// bytes were written. Mostly the terminal takes them at once: one call.
size_t WriteBytes(std::string_view bytes, bool givesWay, int limitMs) {
  int own = OwnWriteEnd();
  size_t done = 0;
  if (own >= 0 && !(givesWay && EndingSignalNoted)) {
    ssize_t put;
    while (done < bytes.size() &&
           ((put = write(own, bytes.data() + done, bytes.size() - done)) > 0 || (put < 0 && errno == EINTR)))
      if (put > 0) done += static_cast<size_t>(put);
    if (done == bytes.size() || errno != EAGAIN) return done;
  }
  int fd = own >= 0 ? own : STDOUT_FILENO;
  sigset_t ending = EndingSignalSet(), before;
  sigprocmask(SIG_BLOCK, &ending, &before);  // unblocked only inside ppoll: none slips past the check
  int flags = own >= 0 ? -1 : fcntl(STDOUT_FILENO, F_GETFL);
  bool madeNonBlocking =
      flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) == 0;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (done < bytes.size() && !(givesWay && EndingSignalNoted)) {
    ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EINTR) break;  // hung up: nobody sees it
    if (put < 0 && errno == EINTR) continue;
    timespec wait{}, *timeout = nullptr;
    if (limitMs >= 0) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      long left = limitMs - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
      if (left <= 0) break;
      wait = {left / 1000, (left % 1000) * 1000000};
      timeout = &wait;
    }
    pollfd ready = {fd, POLLOUT, 0};
    ppoll(&ready, 1, timeout, &before);
  }
  if (madeNonBlocking) fcntl(STDOUT_FILENO, F_SETFL, flags);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return done;
}

bool InForeground() {
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  if (foreground <= 0 || foreground == getpgrp()) return true;  // no terminal left: nothing to wait for
  return kill(-foreground, 0) != 0 && errno == ESRCH;           // a dead group's terminal is taken back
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
    case SIGTERM:
    case SIGHUP:
    case SIGQUIT: EndWithTerminalRestored(session, 128 + signalNumber);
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
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) Refuse("standard input and output must be a terminal");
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
               "; Porthaul needs at least 80 x 23 (" + SizeAdvice(session.Columns, session.Rows, InTmux()) +
               ")",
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
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);  // output already written was translated as it was written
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
  if (session.InAlternateScreen) bytes += session.Caps.LeaveFullScreen;
  session.InAlternateScreen = false;
  // After an ending signal the output may never drain (a stalled link, a
  // paused terminal): the bytes get a short while, and the line settings
  // come back at once, never waiting for the output.
  size_t done = EndingSignalNoted ? 0 : WriteBytes(bytes, true, -1);
  if (done < bytes.size() && EndingSignalNoted)
    WriteBytes(std::string_view(bytes).substr(done), false, RestoreWriteMs);
  tcsetattr(STDIN_FILENO, TCSANOW, &session.FoundSettings);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  session.ModesOn = false;
}

void QuietenLine(TerminalSession& session) {
  TakeForegroundBack();
  termios quiet = RawSettings(session.FoundSettings);
  quiet.c_lflag &= ~ISIG;
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  session.ModesOn = true;  // the way out puts the line back as found
}

void UseAlternateScreen(TerminalSession& session, bool on) {
  if (session.InAlternateScreen == on) return;
  WriteTerminal(on ? session.Caps.EnterFullScreen : session.Caps.LeaveFullScreen);
  session.InAlternateScreen = on;
}

void WriteTerminal(const std::string& bytes) { WriteBytes(bytes, true, -1); }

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
  for (int signalNumber : EndingSignals) CatchSignal(signalNumber, NoteSignal);
  for (int signalNumber : OtherSignals) CatchSignal(signalNumber, NoteSignal);
  CatchSignal(SIGCHLD, SIG_DFL);  // an inherited "ignore" would hide a child's end
  CatchSignal(SIGPIPE, SIG_IGN);
}

int SignalPipe() { return SelfPipe[0]; }

void HandlePendingSignals(TerminalSession& session) {
  unsigned char wakeUps[4096];
  while (read(SelfPipe[0], wakeUps, sizeof wakeUps) > 0) {}
  for (int signalNumber : EndingSignals)  // ending first, whatever came before it
    if (Noted[signalNumber]) ActOnSignal(session, signalNumber);
  for (int signalNumber : OtherSignals) {  // a stop before a resume: the resume finds it done
    if (!Noted[signalNumber]) continue;
    Noted[signalNumber] = 0;
    ActOnSignal(session, signalNumber);
  }
}

void HandleEndingSignals(TerminalSession& session) {
  if (EndingSignalNoted) HandlePendingSignals(session);
}

void EndWithTerminalRestored(TerminalSession& session, int status) {
  LeaveProgramModes(session);
  EmptyTerminalInput();
  _exit(status);
}

void EmptyTerminalInput() { tcflush(STDIN_FILENO, TCIFLUSH); }
