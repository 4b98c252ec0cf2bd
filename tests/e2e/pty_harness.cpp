/*
 * Runs a program on a pseudo-terminal for end-to-end tests and keeps a libvterm emulator of that
 * terminal's screen. StartSession forks a session leader that owns the terminal, starts the
 * program as its foreground job and writes the program's pid and then each wait status to a pipe.
 * Pump polls the master, that pipe and an optional standard-error pipe: terminal output is fed to
 * the emulator, and the emulator's answers are written back as input, with cursor position answers
 * optionally held back or dropped. Tests read the screen, cells, modes, raw bytes and end state
 * from the PtySession, and the handle's deleter kills and reaps what is left. RunPeerOnTerminal
 * instead hands the terminal to another process, relaying bytes both ways until it exits or times
 * out.
 */
#include "tests/e2e/pty_harness.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cstring>

// The harness's own environment, which EnvironmentFor copies for the program apart from the names
// it changes.
extern char** environ;

struct PtySession {
  int Master = -1;
  int SlaveKeep = -1;  // keeps the slave open so the master never reads EIO
  int Reports = -1;    // the session leader's wait statuses of the program
  int Errors = -1;     // the program's standard error, when captured
  pid_t Leader = -1;
  pid_t Program = -1;
  VTerm* Terminal = nullptr;
  VTermScreen* Screen = nullptr;
  // Every byte read from the master, before WithoutMargins filters anything, so WaitForOutput also
  // sees margin sequences the emulator never gets.
  std::string Raw;
  std::string ErrorText;
  std::string PendingReplies;  // the emulator's answers, not yet written
  SessionOptions::PositionAnswers PositionAnswer = SessionOptions::PositionAnswers::AtOnce;
  std::string LateReplies;  // cursor position answers held back until the next input
  bool Margins = true;      // the emulator has left and right margins
  std::string Held;         // without margins: a control sequence cut by a read
  // Lines pushed off the top of the emulator's screen, trailing spaces trimmed, in the order they
  // left.
  std::vector<std::string> Scrolled;
  TerminalModes Modes{false, true, 0, 1, 1, 0};
  // Set once the leader reports an exit or a killing signal, or when its pipe ends with no such
  // report.
  std::optional<ProgramEnd> End;
  bool Stopped = false;
  // Counts continue reports, so WaitForContinued can wait for one more than it saw at its start.
  int Continued = 0;
  // Standard error of every peer run by RunPeerOnTerminal in this session, appended run after run.
  std::string PeerErrors;
};

namespace {

// A monotonic clock, so deadlines do not move when the wall clock is set.
int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Clamped at 0, which every caller reads as "the deadline has passed".
int RemainingMs(int64_t deadline) {
  int64_t left = deadline - NowMs();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Encodes one code point as UTF-8. For 0x2591: 0xE0|0x2 = 0xE2, 0x80|(0x96&0x3F) = 0x96, 0x80|0x11
// = 0x91, giving E2 96 91.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// An empty cell reads as one space so rows keep their column alignment; combining characters after
// the first are appended in order.
std::string CellText(const VTermScreenCell& cell) {
  if (cell.chars[0] == 0) return " ";
  std::string text;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) AppendUtf8(text, cell.chars[i]);
  return text;
}

// Gives -1 for the default colour, the palette index for an indexed one, and -2 for a direct
// colour, so tests can tell the three apart.
int ColourIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;  // a direct colour
}

// ---- Emulator callbacks.

void OnTerminalReply(const char* bytes, size_t length, void* user) {
  // libvterm's output is everything the emulated terminal would send: query answers, and the
  // encodings of keys and mouse events made by SendKey and the mouse functions. FlushReplies
  // writes it to the master.
  static_cast<PtySession*>(user)->PendingReplies.append(bytes, length);
}

// Only the alternate screen, cursor visibility and mouse mode are tracked; returning 1 tells
// libvterm the property was taken.
int OnTerminalProperty(VTermProp property, VTermValue* value, void* user) {
  auto* session = static_cast<PtySession*>(user);
  if (property == VTERM_PROP_ALTSCREEN) session->Modes.AlternateScreen = value->boolean;
  if (property == VTERM_PROP_CURSORVISIBLE) session->Modes.CursorVisible = value->boolean;
  if (property == VTERM_PROP_MOUSE) session->Modes.MouseReporting = value->number;
  return 1;
}

int OnBell(void* user) {
  ++static_cast<PtySession*>(user)->Modes.Bells;
  return 1;
}

// Called when a line scrolls off the top; a line of spaces is stored as an empty string.
int OnScrolledLine(int columns, const VTermScreenCell* cells, void* user) {
  std::string line;
  for (int i = 0; i < columns; ++i) line += CellText(cells[i]);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  static_cast<PtySession*>(user)->Scrolled.push_back(line);
  return 1;
}

// Filled by position: only the property, bell and scrolled-line slots are set, the others stay
// null.
const VTermScreenCallbacks ScreenCallbacks = {nullptr, nullptr, nullptr,        OnTerminalProperty,
                                              OnBell,  nullptr, OnScrolledLine, nullptr};

// libvterm takes rows before columns. The alternate screen is enabled so a program switching to it
// is emulated, and the reset after the callbacks are set starts from a clean screen.
void CreateEmulator(PtySession& session, int columns, int rows) {
  session.Terminal = vterm_new(rows, columns);
  vterm_set_utf8(session.Terminal, 1);
  vterm_output_set_callback(session.Terminal, OnTerminalReply, &session);
  session.Screen = vterm_obtain_screen(session.Terminal);
  vterm_screen_enable_altscreen(session.Screen, 1);
  vterm_screen_set_callbacks(session.Screen, &ScreenCallbacks, &session);
  vterm_screen_reset(session.Screen, 1);
}

// ---- Writing to the terminal, reading from it.

void FeedEmulator(PtySession& session, const char* bytes, size_t length);

// Reads what is there on fd (nothing when it is not readable). False at its end.
bool ReadAvailable(int fd, std::string& into) {
  // One read of at most 64 KiB; Pump calls this once per ready poll, so more waiting bytes come in
  // on later rounds.
  char buffer[65536];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) into.append(buffer, static_cast<size_t>(got));
  // Nonblocking fds give EAGAIN when empty, which is not an end; a read of 0 or any other error
  // is.
  return got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR));
}

// Each report is one int wait status written by RunLeader.
void TakeReport(PtySession& session) {
  int status;
  ssize_t got = read(session.Reports, &status, sizeof status);
  if (got != static_cast<ssize_t>(sizeof status)) {
    // The pipe ended before any exit report: the leader is gone, so the program is counted as
    // ended with status -1 and no signal.
    if (got == 0 && !session.End) session.End = ProgramEnd{true, -1, 0};  // leader lost
    if (got <= 0 && errno != EINTR && errno != EAGAIN) {
      close(session.Reports);
      session.Reports = -1;
    }
    return;
  }
  // Stopped and continued reports toggle Stopped; exit and signal reports fix End, keeping the
  // exit status or the signal number.
  if (WIFSTOPPED(status)) session.Stopped = true;
  if (WIFCONTINUED(status)) {
    session.Stopped = false;
    ++session.Continued;
  }
  if (WIFEXITED(status)) session.End = ProgramEnd{true, WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) session.End = ProgramEnd{true, -1, WTERMSIG(status)};
}

// One poll over the terminal, the leader's reports and the error pipe.
// True when anything arrived.
bool Pump(PtySession& session, int timeoutMs) {
  // Closed fds are kept as -1, which poll skips.
  pollfd fds[3] = {{session.Master, POLLIN, 0}, {session.Reports, POLLIN, 0}, {session.Errors, POLLIN, 0}};
  if (fds[0].fd < 0 && fds[1].fd < 0 && fds[2].fd < 0) {
    // With every fd closed this still spends the timeout, so PumpUntil and WaitForQuiet move
    // toward their deadlines instead of spinning.
    poll(nullptr, 0, timeoutMs);  // nothing left to hear from: just the time
    return false;
  }
  int ready = poll(fds, 3, timeoutMs);
  if (ready <= 0) return false;
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    std::string bytes;
    // The master is closed at its end, yet bytes read in the same call are still fed.
    if (!ReadAvailable(session.Master, bytes)) {
      close(session.Master);
      session.Master = -1;
    }
    FeedEmulator(session, bytes.data(), bytes.size());
  }
  if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) TakeReport(session);
  if (fds[2].revents & (POLLIN | POLLHUP | POLLERR) && !ReadAvailable(session.Errors, session.ErrorText)) {
    close(session.Errors);
    session.Errors = -1;
  }
  return true;
}

// Repeats zero-timeout polls until a round finds nothing, taking in everything already there.
void TakeAllThere(PtySession& session) {
  while (Pump(session, 0)) {}
}

// Writes bytes to the master while still taking in output, so neither
// side can block the other.
void WriteToMaster(PtySession& session, const std::string& bytes) {
  // Waits at most 20 ms at a time for the master to take bytes; meanwhile its output is read,
  // since a program blocked on writing to the terminal would never read this input. Stops early
  // when the master closes or a write fails, leaving the rest unsent.
  size_t done = 0;
  while (done < bytes.size() && session.Master >= 0) {
    pollfd fd = {session.Master, POLLOUT, 0};
    if (poll(&fd, 1, 20) > 0 && (fd.revents & POLLOUT)) {
      ssize_t put = write(session.Master, bytes.data() + done, bytes.size() - done);
      if (put > 0) done += static_cast<size_t>(put);
      else if (errno != EAGAIN && errno != EINTR) return;
    } else {
      Pump(session, 0);
    }
  }
}

// Takes the cursor position answers (ESC [ row ; col R) out of replies.
std::string TakePositionAnswers(std::string& replies) {
  // E.g. "\x1b[5;10R\x1b[?1;2c": the first run of digits and ';' ends at 'R', so "\x1b[5;10R"
  // moves to answers; in the rest the run stops at '?', which is not 'R', so that reply stays.
  // After an erase at is not advanced, so the next search starts where the removed answer was.
  std::string answers;
  for (size_t at = replies.find("\x1b["); at != std::string::npos; at = replies.find("\x1b[", at)) {
    size_t end = replies.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && replies[end] == 'R') {
      answers += replies.substr(at, end + 1 - at);
      replies.erase(at, end + 1 - at);
    } else {
      at += 2;
    }
  }
  return answers;
}

// In AtOnce mode everything goes out now. Otherwise position answers are pulled out: Late keeps
// them in LateReplies, any other mode drops them.
void FlushReplies(PtySession& session) {
  if (session.PositionAnswer != SessionOptions::PositionAnswers::AtOnce) {
    std::string answers = TakePositionAnswers(session.PendingReplies);
    if (session.PositionAnswer == SessionOptions::PositionAnswers::Late) session.LateReplies += answers;
    // Held answers are put ahead of any other reply, such as a key encoding, so the program gets
    // them in the order they arose.
    if (!session.PendingReplies.empty()) {  // input for the program: the late answers go first
      session.PendingReplies.insert(0, session.LateReplies);
      session.LateReplies.clear();
    }
  }
  // WriteToMaster may Pump, which feeds the emulator and adds new replies; swapping them out first
  // lets those land in a fresh PendingReplies, and the loop writes them too.
  while (!session.PendingReplies.empty()) {
    std::string replies;
    replies.swap(session.PendingReplies);
    WriteToMaster(session, replies);
  }
}

// The bytes a terminal without left and right margins acts on: DECLRMM
// and DECSLRM left out. A control sequence cut at the end waits in held for
// the rest.
std::string WithoutMargins(std::string& held, const char* bytes, size_t length) {
  // E.g. "\x1b[?69h" and "\x1b[2;40s" are dropped, but "\x1b[s", which has no ';', is kept. A read
  // ending in "\x1b[3" keeps that part in held and puts it before the next read.
  std::string in = held + std::string(bytes, length);
  held.clear();
  std::string kept;
  for (size_t at = 0; at < in.size();) {
    if (in[at] != '\x1b') {
      kept += in[at++];
      continue;
    }
    // A lone ESC at the end, or a parameter run reaching the end, is incomplete; the final byte is
    // the first character outside the digits, ';' and '?'.
    if (at + 1 == in.size() ||
        (in[at + 1] == '[' && in.find_first_not_of("0123456789;?", at + 2) == std::string::npos)) {
      held = in.substr(at);  // the rest of it comes with the next read
      break;
    }
    // Escapes that are not CSI pass on byte by byte: only the ESC here, the bytes after it through
    // the plain branch.
    if (in[at + 1] != '[') {
      kept += in[at++];
      continue;
    }
    size_t end = in.find_first_not_of("0123456789;?", at + 2);
    std::string sequence = in.substr(at, end + 1 - at);
    bool margins = sequence == "\x1b[?69h" || sequence == "\x1b[?69l" ||
                   (sequence.back() == 's' && sequence.find(';') != std::string::npos);
    if (!margins) kept += sequence;
    at = end + 1;
  }
  return kept;
}

// Raw takes the unfiltered bytes; replies are flushed after each write so the program gets its
// answers without waiting for another call.
void FeedEmulator(PtySession& session, const char* bytes, size_t length) {
  if (length == 0) return;
  session.Raw.append(bytes, length);
  if (session.Margins) {
    vterm_input_write(session.Terminal, bytes, length);
  } else {
    std::string shown = WithoutMargins(session.Held, bytes, length);
    vterm_input_write(session.Terminal, shown.data(), shown.size());
  }
  FlushReplies(session);
}

// Rows are joined with newlines, so text only matches across a row end if it contains the "\n".
bool ScreenHolds(const PtySession& session, const std::string& text) {
  std::string screen = ScreenText(session);
  return screen.find(text) != std::string::npos;
}

// Output already waiting is taken first, so a condition it meets returns true without waiting;
// with a zero timeout the condition is checked once.
template <typename Condition>
bool PumpUntil(PtySession& session, int timeoutMs, Condition done) {
  int64_t deadline = NowMs() + timeoutMs;
  TakeAllThere(session);
  while (!done()) {
    int left = RemainingMs(deadline);
    if (left == 0) return false;
    Pump(session, left);
  }
  return true;
}

// ---- Starting.

std::vector<std::string> EnvironmentFor(const SessionOptions& options) {
  // Names mapped to nullopt are removed; options.Environment can override any entry, so {"TERM",
  // nullopt} removes TERM. Inherited entries come first, then the changed ones in the map's name
  // order.
  std::map<std::string, std::optional<std::string>> changes = {
      {"TERM", "xterm-256color"}, {"LINES", std::nullopt},   {"COLUMNS", std::nullopt},
      {"NO_COLOR", std::nullopt}, {"LANG", "C.UTF-8"},       {"LC_ALL", std::nullopt},
      {"LC_CTYPE", std::nullopt}, {"ESCDELAY", std::nullopt}};
  for (const auto& [name, value] : options.Environment) changes[name] = value;
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    if (changes.count(name) == 0) out.push_back(text);
  }
  for (const auto& [name, value] : changes)
    if (value) out.push_back(name + "=" + *value);
  return out;
}

// The pointers point into texts, so texts must stay alive and unresized while they are used.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Ignored dispositions and the signal mask survive execve, so the child resets both; the calls for
// SIGKILL and SIGSTOP fail and the loop goes on.
void ResetSignals() {
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) signal(signalNumber, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// dup2 then closes the old fd; moving an fd onto itself does nothing.
void MoveTo(int from, int to) {
  if (from != to) {
    dup2(from, to);
    close(from);
  }
}

struct LaunchPlan {
  std::string SlavePath;
  std::vector<char*> Arguments;
  std::vector<char*> Environment;
  const SessionOptions* Options;
  int ErrorWrite;
};

// The program: a process group of its own, made the terminal's foreground
// group, as a job-control shell starts a command.
[[noreturn]] void ExecProgram(const LaunchPlan& plan, int slave) {
  // Blocking SIGTTOU lets tcsetpgrp succeed from this new group, which is not yet the foreground
  // one; ResetSignals clears the mask before execve.
  setpgid(0, 0);
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, nullptr);
  tcsetpgrp(slave, getpid());
  int input = plan.Options->InputFromNullDevice ? open("/dev/null", O_RDONLY) : dup(slave);
  int output = plan.Options->OutputToNullDevice ? open("/dev/null", O_WRONLY) : dup(slave);
  int error = plan.ErrorWrite >= 0 ? dup(plan.ErrorWrite) : dup(slave);
  // Moving through 100 to 102 first keeps a new fd that already sits at 0, 1 or 2 from being
  // overwritten by another's dup2, e.g. an input opened as 1.
  MoveTo(input, 100);
  MoveTo(output, 101);
  MoveTo(error, 102);
  MoveTo(100, 0);
  MoveTo(101, 1);
  MoveTo(102, 2);
  close(slave);
  // A directory that cannot be entered gives exit status 127, as a failed execve does, and it
  // comes back as a normal exit report.
  if (!plan.Options->WorkingDirectory.empty() && chdir(plan.Options->WorkingDirectory.c_str()) != 0)
    _exit(127);
  ResetSignals();
  // execve does not search PATH, so the first argument must be a path.
  execve(plan.Arguments[0], plan.Arguments.data(), plan.Environment.data());
  _exit(127);
}

// The session leader: owns the terminal, starts the program as its job and
// reports every change of the program's state (pid first) on reports.
[[noreturn]] void RunLeader(const LaunchPlan& plan, int master, int slaveKeep, int reports) {
  // The master and the kept slave are close-on-exec, but the leader never execs, so it closes them
  // itself.
  close(master);
  close(slaveKeep);
  setsid();
  int slave = open(plan.SlavePath.c_str(), O_RDWR);
  if (slave < 0) _exit(127);
  // Makes the newly opened slave the controlling terminal of the leader's new session.
  ioctl(slave, TIOCSCTTY, 0);
  signal(SIGHUP, SIG_IGN);  // a hang-up reaches the program only as end of input
  pid_t program = fork();
  if (program == 0) ExecProgram(plan, slave);
  // Also set in the child, so the group exists whichever process runs first.
  setpgid(program, program);
  close(slave);
  // The leader drops its copy of the error pipe's write end, so the harness sees that pipe end
  // once the program's copy is gone.
  if (plan.ErrorWrite >= 0) close(plan.ErrorWrite);
  int id = program;
  if (write(reports, &id, sizeof id) != sizeof id) _exit(1);
  for (;;) {
    int status;
    // WUNTRACED and WCONTINUED make stops and continues reports too; the leader exits after an
    // exit or signal report, ending the pipe.
    pid_t got = waitpid(program, &status, WUNTRACED | WCONTINUED);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) _exit(1);
    if (write(reports, &status, sizeof status) != sizeof status) _exit(1);
    if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
  }
}

// Set on the master; a change of size signals SIGWINCH to the terminal's foreground group.
void SetWindowSize(int fd, int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(fd, TIOCSWINSZ, &size);
}

void SetNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

// Both ends are close-on-exec so the program never inherits them. The size is set before the
// program starts so it sees it at once, and the master is nonblocking so ReadAvailable never
// waits.
bool OpenTerminal(PtySession& session, std::string& slavePath, int columns, int rows) {
  session.Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (session.Master < 0 || grantpt(session.Master) != 0 || unlockpt(session.Master) != 0) return false;
  char name[128];
  if (ptsname_r(session.Master, name, sizeof name) != 0) return false;
  slavePath = name;
  session.SlaveKeep = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  SetWindowSize(session.Master, columns, rows);
  SetNonBlocking(session.Master, true);
  return session.SlaveKeep >= 0;
}

}  // namespace

std::string PorthaulBinary() { return PORTHAUL_BINARY; }

// The deleter of SessionHandle, so each early return of StartSession also cleans up. A program
// still running is killed, its report awaited for up to 5 s, then the leader is reaped with a
// blocking wait before the fds and the emulator go.
void EndSession(PtySession* session) {
  if (session == nullptr) return;
  if (!session->End && session->Program > 0) {
    kill(session->Program, SIGKILL);
    kill(session->Program, SIGCONT);
    WaitForExit(*session, 5000);
  }
  if (session->Leader > 0) waitpid(session->Leader, nullptr, 0);
  for (int fd : {session->Master, session->SlaveKeep, session->Reports, session->Errors})
    if (fd >= 0) close(fd);
  if (session->Terminal != nullptr) vterm_free(session->Terminal);
  delete session;
}

// Any setup failure returns the session as it stands, with Program -1, so SendSignal and
// EndSession kill nothing. plan holds a pointer to options, used only inside this call, by the
// forked leader.
SessionHandle StartSession(const SessionOptions& options) {
  SessionHandle session(new PtySession, EndSession);
  session->PositionAnswer = options.PositionAnswer;
  session->Margins = options.Margins;
  CreateEmulator(*session, options.Columns, options.Rows);
  LaunchPlan plan{};
  plan.Options = &options;
  if (!OpenTerminal(*session, plan.SlavePath, options.Columns, options.Rows)) return session;
  // An empty Program runs the built program; the given arguments follow argv[0].
  std::vector<std::string> arguments = {options.Program.empty() ? PorthaulBinary() : options.Program};
  arguments.insert(arguments.end(), options.Arguments.begin(), options.Arguments.end());
  std::vector<std::string> environment = EnvironmentFor(options);
  plan.Arguments = PointersTo(arguments);
  plan.Environment = PointersTo(environment);
  int reports[2], errors[2] = {-1, -1};
  if (pipe2(reports, O_CLOEXEC) != 0) return session;
  if (options.CaptureErrorOutput && pipe2(errors, O_CLOEXEC) != 0) return session;
  // Without captured error output ErrorWrite stays -1 and the program's standard error is the
  // terminal.
  plan.ErrorWrite = errors[1];
  session->Leader = fork();
  if (session->Leader == 0) RunLeader(plan, session->Master, session->SlaveKeep, reports[1]);
  // The parent drops the write ends, so each pipe ends once the leader, and the program for
  // errors, are done with it.
  close(reports[1]);
  if (errors[1] >= 0) close(errors[1]);
  session->Reports = reports[0];
  session->Errors = errors[0];
  int id = -1;
  // A blocking read of the pid the leader writes first; if it fails Program stays -1.
  if (read(session->Reports, &id, sizeof id) == sizeof id) session->Program = id;
  return session;
}

// Held cursor position answers go ahead of the bytes, reaching the program with its next input.
void SendBytes(PtySession& session, const std::string& bytes) {
  std::string late;
  late.swap(session.LateReplies);
  WriteToMaster(session, late + bytes);
}

// Bytes written on the slave side come out of the master as output, as if another process wrote to
// the terminal; the emulator takes them at the next Pump. Stops on any error but EINTR.
void WriteFromElsewhere(PtySession& session, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(session.SlaveKeep, bytes.data() + done, bytes.size() - done);
    if (put <= 0 && errno != EINTR) return;
    if (put > 0) done += static_cast<size_t>(put);
  }
}

// keys follows TerminalKey's order up to F1; from F1 on, a key maps to a function number counted
// from 1, e.g. F1 + 4 to VTERM_KEY_FUNCTION(5). libvterm's encoding reaches the master through
// OnTerminalReply and FlushReplies.
void SendKey(PtySession& session, TerminalKey key) {
  static const VTermKey keys[] = {VTERM_KEY_UP,        VTERM_KEY_DOWN, VTERM_KEY_LEFT,   VTERM_KEY_RIGHT,
                                  VTERM_KEY_HOME,      VTERM_KEY_END,  VTERM_KEY_PAGEUP, VTERM_KEY_PAGEDOWN,
                                  VTERM_KEY_INS,       VTERM_KEY_DEL,  VTERM_KEY_ENTER,  VTERM_KEY_ESCAPE,
                                  VTERM_KEY_BACKSPACE, VTERM_KEY_TAB};
  int index = static_cast<int>(key);
  int firstFunction = static_cast<int>(TerminalKey::F1);
  VTermKey code = index >= firstFunction
                      ? static_cast<VTermKey>(VTERM_KEY_FUNCTION(index - firstFunction + 1))
                      : keys[index];
  vterm_keyboard_key(session.Terminal, code, VTERM_MOD_NONE);
  FlushReplies(session);
}

// Columns and rows are counted from 1 here, from 0 in libvterm; press and release are encoded in
// whatever mouse mode the program has set.
void SendMouseClick(PtySession& session, int column, int row, int button) {
  vterm_mouse_move(session.Terminal, row - 1, column - 1, VTERM_MOD_NONE);
  vterm_mouse_button(session.Terminal, button, true, VTERM_MOD_NONE);
  vterm_mouse_button(session.Terminal, button, false, VTERM_MOD_NONE);
  FlushReplies(session);
}

// Buttons 4 and 5 are the wheel's up and down; only a press is sent.
void SendWheel(PtySession& session, int column, int row, bool up) {
  vterm_mouse_move(session.Terminal, row - 1, column - 1, VTERM_MOD_NONE);
  vterm_mouse_button(session.Terminal, up ? 4 : 5, true, VTERM_MOD_NONE);
  FlushReplies(session);
}

// Only the program's pid gets it, not its group; nothing is sent once an end is known.
void SendSignal(PtySession& session, int signalNumber) {
  if (session.Program > 0 && !session.End) kill(session.Program, signalNumber);
}

int ProgramProcessId(const PtySession& session) { return session.Program; }

// Waits up to timeoutMs for the first output, then takes in the rest already there.
void TakeOutput(PtySession& session, int timeoutMs) {
  Pump(session, timeoutMs);
  TakeAllThere(session);
}

bool WaitForText(PtySession& session, const std::string& utf8, int timeoutMs) {
  return PumpUntil(session, timeoutMs, [&] { return ScreenHolds(session, utf8); });
}

bool WaitForTextGone(PtySession& session, const std::string& utf8, int timeoutMs) {
  return PumpUntil(session, timeoutMs, [&] { return !ScreenHolds(session, utf8); });
}

bool WaitForOutput(PtySession& session, const std::string& bytes, int timeoutMs) {
  return PumpUntil(session, timeoutMs, [&] { return session.Raw.find(bytes) != std::string::npos; });
}

bool WaitUntil(PtySession& session, const std::function<bool()>& condition, int timeoutMs) {
  return PumpUntil(session, timeoutMs, condition);
}

// Returns once no new raw bytes arrive for quietMs, or at the deadline. E.g. quietMs 200, timeout
// 1000: output at 150 ms starts a new 200 ms window; near the deadline the window shrinks to the
// time left.
void WaitForQuiet(PtySession& session, int quietMs, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    size_t before = session.Raw.size();
    int left = RemainingMs(deadline);
    if (left == 0) return;
    int64_t quietEnd = NowMs() + std::min(quietMs, left);
    while (session.Raw.size() == before && NowMs() < quietEnd) Pump(session, RemainingMs(quietEnd));
    if (session.Raw.size() == before) return;
  }
}

// row counts from 1; the row is not trimmed, and each wide character counts once.
std::string RowText(const PtySession& session, int row) {
  int rows, columns;
  vterm_get_size(session.Terminal, &rows, &columns);
  std::string text;
  for (int column = 0; column < columns; ++column) {
    VTermScreenCell cell;
    vterm_screen_get_cell(session.Screen, VTermPos{row - 1, column}, &cell);
    // The right half of a wide character (libvterm marks it with ~0).
    if (cell.width == 0 || cell.chars[0] == ~uint32_t{0}) continue;
    text += CellText(cell);
  }
  return text;
}

std::string ScreenText(const PtySession& session) {
  int rows, columns;
  vterm_get_size(session.Terminal, &rows, &columns);
  std::string text;
  for (int row = 1; row <= rows; ++row) text += RowText(session, row) + "\n";
  return text;
}

namespace {

CellLook LookOf(const VTermScreenCell& cell) {
  return {CellText(cell),       ColourIndex(cell.fg, true), ColourIndex(cell.bg, false),
          cell.attrs.bold != 0, cell.attrs.blink != 0,      cell.attrs.reverse != 0};
}

}  // namespace

CellLook CellAt(const PtySession& session, int column, int row) {
  VTermScreenCell cell;
  vterm_screen_get_cell(session.Screen, VTermPos{row - 1, column - 1}, &cell);
  return LookOf(cell);
}

// Compares as a viewer sees them: a blank unreversed cell shows only its background; a reversed
// blank shows its foreground as the fill, so that colour and bold count; blink counts only for
// cells with text.
bool LooksAlike(const CellLook& a, const CellLook& b) {
  if (a.Text != b.Text || a.Reverse != b.Reverse) return false;
  bool blank = a.Text == " ";
  if (blank && !a.Reverse) return a.Background == b.Background;
  if (blank) return a.Foreground == b.Foreground && a.Bold == b.Bold;
  return a.Foreground == b.Foreground && a.Background == b.Background && a.Bold == b.Bold &&
         a.Blink == b.Blink;
}

// Renders a text capture in a new emulator of the given size. Each LF becomes CRLF, since a bare
// LF keeps the column. Cells come back row by row, so (column, row) sits at index (row - 1) *
// columns + column - 1.
std::vector<CellLook> CellsOfCapture(const std::string& capture, int columns, int rows) {
  VTerm* terminal = vterm_new(rows, columns);
  vterm_set_utf8(terminal, 1);
  VTermScreen* screen = vterm_obtain_screen(terminal);
  vterm_screen_reset(screen, 1);
  std::string bytes;
  std::string_view shown = capture;
  if (!shown.empty() && shown.back() == '\n') shown.remove_suffix(1);  // no scroll after the last row
  for (char c : shown) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
  vterm_input_write(terminal, bytes.data(), bytes.size());
  std::vector<CellLook> cells;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
      cells.push_back(LookOf(cell));
    }
  }
  vterm_free(terminal);
  return cells;
}

// The cursor comes from the emulator's state and is counted from 1.
TerminalModes ModesOf(const PtySession& session) {
  TerminalModes modes = session.Modes;
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(session.Terminal), &position);
  modes.CursorColumn = position.col + 1;
  modes.CursorRow = position.row + 1;
  return modes;
}

const std::vector<std::string>& ScrolledLines(const PtySession& session) { return session.Scrolled; }
const std::string& RawOutput(const PtySession& session) { return session.Raw; }

// Output already waiting is taken in first, so errors written up to now are included.
std::string ErrorOutput(PtySession& session) {
  TakeAllThere(session);
  return session.ErrorText;
}

// The emulator is resized before the terminal, so a redraw the program makes on SIGWINCH lands on
// the new size.
void ResizeTerminal(PtySession& session, int columns, int rows) {
  vterm_set_size(session.Terminal, rows, columns);
  if (session.Master >= 0) SetWindowSize(session.Master, columns, rows);
}

// The kept slave shares the terminal's settings with the program, so this reads the program's
// current modes.
bool TerminalInCookedMode(const PtySession& session) {
  termios modes;
  if (tcgetattr(session.SlaveKeep, &modes) != 0) return false;
  return (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
}

// Takes bytes the program has not read out of the terminal's input queue; the program will no
// longer see them. Reads stop when poll finds nothing or a read ends, and the modes are then
// restored.
std::string UnreadTerminalInput(PtySession& session) {
  std::string bytes;
  pollfd fd = {session.SlaveKeep, POLLIN, 0};
  termios modes, raw;
  if (tcgetattr(session.SlaveKeep, &modes) != 0) return bytes;
  raw = modes;  // a cooked queue would hold back a line without its end
  raw.c_lflag &= ~ICANON;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(session.SlaveKeep, TCSANOW, &raw);
  while (poll(&fd, 1, 0) > 0 && ReadAvailable(session.SlaveKeep, bytes) && (fd.revents & POLLIN)) {}
  tcsetattr(session.SlaveKeep, TCSANOW, &modes);
  return bytes;
}

// Also stops once the reports pipe is closed. Without an end it returns {false, -1, 0}; with one
// it first takes in the output still waiting.
ProgramEnd WaitForExit(PtySession& session, int timeoutMs) {
  PumpUntil(session, timeoutMs, [&] { return session.End.has_value() || session.Reports < 0; });
  if (!session.End) return {false, -1, 0};
  TakeAllThere(session);
  return *session.End;
}

// Polls only the reports pipe and never reads the master, so the program's output stays queued in
// the terminal meanwhile.
ProgramEnd WaitForExitWithoutReading(PtySession& session, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  while (!session.End && session.Reports >= 0) {
    pollfd reports = {session.Reports, POLLIN, 0};
    int left = RemainingMs(deadline);
    if (left <= 0) break;
    if (poll(&reports, 1, left) > 0) TakeReport(session);
  }
  return session.End ? *session.End : ProgramEnd{false, -1, 0};
}

bool WaitForStopped(PtySession& session, int timeoutMs) {
  return PumpUntil(session, timeoutMs, [&] { return session.Stopped || session.End; });
}

bool WaitForContinued(PtySession& session, int timeoutMs) {
  int before = session.Continued;
  return PumpUntil(session, timeoutMs, [&] { return session.Continued > before || session.End; });
}

// Output already waiting is taken in before the master closes; after that the program's side of
// the terminal is hung up.
void CloseTerminal(PtySession& session) {
  TakeAllThere(session);
  if (session.Master >= 0) close(session.Master);
  session.Master = -1;
}

// ---- The peer.

namespace {

struct PeerPipes {
  int Input[2] = {-1, -1};   // the harness writes, the peer reads
  int Output[2] = {-1, -1};  // the peer writes, the harness reads
  int Errors[2] = {-1, -1};
};

bool OpenPeerPipes(PeerPipes& pipes) {
  return pipe2(pipes.Input, O_CLOEXEC) == 0 && pipe2(pipes.Output, O_CLOEXEC) == 0 &&
         pipe2(pipes.Errors, O_CLOEXEC) == 0;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The pipes are close-on-exec, so only the copies on 0 to 2 reach the peer; execvp searches PATH,
// and the copy gives PointersTo modifiable strings.
[[noreturn]] void ExecPeer(const std::vector<std::string>& argv, const std::string& directory,
                           const PeerPipes& pipes) {
  dup2(pipes.Input[0], 0);
  dup2(pipes.Output[1], 1);
  dup2(pipes.Errors[1], 2);
  if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
  ResetSignals();
  std::vector<std::string> copy = argv;
  std::vector<char*> pointers = PointersTo(copy);
  execvp(pointers[0], pointers.data());
  _exit(127);
}

// Nonblocking, so reading stops when the pipe is empty instead of waiting.
void DrainAndClose(int& fd, std::string& into) {
  if (fd < 0) return;
  SetNonBlocking(fd, true);
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<size_t>(got));
  CloseFd(fd);
}

// A killing signal gives 128 plus its number, e.g. SIGKILL (9) gives 137; a status that is neither
// exit nor signal gives -1.
int StatusNumber(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Carries bytes both ways between the terminal and the peer until it ends.
struct Relay {
  PtySession& Session;
  PeerPipes& Pipes;
  std::string ToPeer;      // read from the terminal, not yet taken by the peer
  std::string ToTerminal;  // written by the peer, not yet in the terminal
};

// Reads what fd has into `into`; closes fd at its end.
void ReadInto(int& fd, std::string& into) {
  if (!ReadAvailable(fd, into)) CloseFd(fd);
}

// Writes as much of `from` to fd as it takes now.
void WriteFrom(int& fd, std::string& from) {
  ssize_t put = write(fd, from.data(), from.size());
  if (put > 0) from.erase(0, static_cast<size_t>(put));
  else if (put < 0 && errno != EAGAIN && errno != EINTR) CloseFd(fd);
}

// One poll of the relay; false when the time is up.
bool RelayOnce(Relay& relay, int peerEnd, int timeoutMs, bool& ended) {
  PeerPipes& pipes = relay.Pipes;
  int master = relay.Session.Master;
  pollfd fds[5] = {{peerEnd, POLLIN, 0},
                   {master, static_cast<short>(POLLIN | (relay.ToTerminal.empty() ? 0 : POLLOUT)), 0},
                   {pipes.Output[0], POLLIN, 0},
                   {relay.ToPeer.empty() ? -1 : pipes.Input[1], POLLOUT, 0},
                   {pipes.Errors[0], POLLIN, 0}};
  if (poll(fds, 5, timeoutMs) == 0) return false;
  if (fds[1].revents & POLLIN) ReadAvailable(master, relay.ToPeer);
  if (fds[1].revents & POLLOUT) WriteFrom(master, relay.ToTerminal);
  if (fds[2].revents & (POLLIN | POLLHUP)) ReadInto(pipes.Output[0], relay.ToTerminal);
  if (fds[3].revents & (POLLOUT | POLLERR)) WriteFrom(pipes.Input[1], relay.ToPeer);
  if (fds[4].revents & (POLLIN | POLLHUP)) ReadInto(pipes.Errors[0], relay.Session.PeerErrors);
  if (fds[0].revents & POLLIN) ended = true;
  return true;
}

}  // namespace

int RunPeerOnTerminal(PtySession& session, const std::vector<std::string>& argv,
                      const std::string& workingDirectory, int timeoutMs) {
  if (session.Master < 0 || argv.empty()) return -1;
  signal(SIGPIPE, SIG_IGN);  // a peer that stops reading must not end the tests
  // Output already there is taken into the emulator first, so the peer only gets what comes after.
  TakeAllThere(session);
  PeerPipes pipes;
  if (!OpenPeerPipes(pipes)) return -1;
  pid_t peer = fork();
  if (peer == 0) ExecPeer(argv, workingDirectory, pipes);
  CloseFd(pipes.Input[0]);
  CloseFd(pipes.Output[1]);
  CloseFd(pipes.Errors[1]);
  SetNonBlocking(pipes.Input[1], true);
  // If pidfd_open fails it gives -1, which poll skips, and only the timeout ends the relay.
  int peerEnd = static_cast<int>(syscall(SYS_pidfd_open, peer, 0));
  Relay relay{session, pipes, "", ""};
  int64_t deadline = NowMs() + timeoutMs;
  bool ended = false, timedOut = false;
  while (!ended && !timedOut) timedOut = !RelayOnce(relay, peerEnd, RemainingMs(deadline), ended);
  int status = 0;
  if (timedOut) kill(peer, SIGKILL);
  waitpid(peer, &status, 0);
  DrainAndClose(pipes.Output[0], relay.ToTerminal);
  WriteToMaster(session, relay.ToTerminal);  // the peer's last words reach the program
  DrainAndClose(pipes.Errors[0], session.PeerErrors);
  CloseFd(pipes.Input[1]);
  if (peerEnd >= 0) close(peerEnd);
  // -1 on a timeout, else the peer's status as StatusNumber gives it.
  return timedOut ? -1 : StatusNumber(status);
}

const std::string& PeerErrorOutput(const PtySession& session) { return session.PeerErrors; }

// tmux gets its own socket, configuration and start directory; TMUX and TMUX_PANE are removed so a
// harness run inside tmux does not start it as a nested client.
SessionOptions TmuxClientOptions(const std::string& socket, const std::string& configuration,
                                 const std::string& directory, const std::string& command) {
  SessionOptions options;
  options.Program = "/usr/bin/tmux";
  options.Arguments = {"-S", socket, "-f", configuration, "new-session", "-c", directory, command};
  options.Environment["TMUX"] = std::nullopt;
  options.Environment["TMUX_PANE"] = std::nullopt;
  options.WorkingDirectory = directory;
  return options;
}
