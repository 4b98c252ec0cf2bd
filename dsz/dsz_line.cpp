#include "dsz/dsz_line.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <thread>

#include "dsz/dsz_say.h"
#include "dsz/tmux_passthrough.h"
#include "platform/posix/child_process.h"

namespace {

// Bytes read from one side of the line and not yet written to the other.
// A side is read only when its passing is empty, so DSZ never takes more
// from the terminal than the driver is ready for.
struct Passing {
  char Bytes[16384];
  size_t Start = 0;  // the first byte not yet written
  size_t End = 0;    // one past the last byte read
};

// Ctrl-X five times from the terminal: the driver gets GraceMs to end by
// itself (lrzsz ends on five CAN during its protocol), then SIGTERM, then
// SIGKILL KillMs later.
constexpr int CancelRun = 5;
constexpr int GraceMs = 1000;
constexpr int KillMs = 2000;
constexpr unsigned char CAN = 0x18;
constexpr int FarEndPauseMs = 500;
constexpr unsigned char BS = 0x08;
// After the driver of a Zmodem receive answered ZFIN: the wait for "OO".
constexpr int ClosingWaitMs = 1000;
constexpr char ZPAD = '*';
// A Zmodem hex header of type ZFIN: ZPAD ZDLE 'B' then the type in hex.
constexpr char ZfinHeader[] = {'*', 0x18, 'B', '0', '8'};

using Clock = std::chrono::steady_clock;

// Ending the driver: after a cancel, when the far end never answered, or
// on a held signal.
struct Cancel {
  int Run = 0;            // CAN bytes in a row so far
  bool Asked = false;     // five came, or DSZ ends the driver for another reason
  bool ByDsz = false;     // DSZ's own reason, not a cancel from the terminal
  int Step = 0;           // 0 waiting for the grace, 1 SIGTERM sent, 2 SIGKILL sent
  std::chrono::steady_clock::time_point Next;  // when the next step is due
};

// Whether the far end took part yet, and till when DSZ waits for it.
struct Answering {
  FarEndAnswer Kind = FarEndAnswer::ZmodemHeader;
  bool Waiting = false;          // a limit applies and nothing came yet
  bool AfterZpad = false;        // the last byte was ZPAD
  Clock::time_point Deadline;
  bool GaveUp = false;           // DSZ ended the driver for want of an answer
};

// The end of a Zmodem receive: the driver's ZFIN, then the sender's "OO".
struct Closing {
  bool Watching = false;  // a Zmodem receive
  size_t Matched = 0;     // bytes of ZfinHeader matched in the driver's output
  bool Answered = false;  // the driver answered ZFIN
  Clock::time_point Deadline;  // when DSZ hands "OO" over itself
  bool Supplied = false;
};

// Where the driver's output has taken the cursor since the driver started,
// counted as a terminal shows it: rows moved down, and the column.
struct Shown {
  int Width = 80;
  int Column = 0;
  int Rows = 0;
  bool Any = false;
  bool InCharacter = false;  // inside a UTF-8 character
};

// The ends DSZ relays between; -1 once an end is closed or given up.
struct Line {
  int FromTerminal = STDIN_FILENO;
  int ToTerminal = STDOUT_FILENO;
  int ToDriver = -1;          // the driver's standard input
  int FromDriver = -1;        // the driver's standard output
  int FromDriverErrors = -1;  // the driver's standard error
  Passing ForDriver;          // read from the terminal
  Passing ForTerminal;        // read from the driver
  DriverReports* Reports = nullptr;  // what the driver's standard error says
  std::chrono::steady_clock::time_point Started;
  Cancel Cancelling;
  Answering Answer;
  Closing Close;
  Shown ShownRows;
  bool DataFromTerminal = false;
  int Driver = -1;            // its process id
  int DriverEnd = -1;         // readable once it has ended
  bool DriverEnded = false;
  TmuxWrapping* Wrapping = nullptr;  // through tmux's passthrough
  TmuxKeys Keys;                     // what tmux hands on as keys, then
};

// Where the poll set watches each end.
enum LineEnd {
  WatchFromTerminal, WatchToDriver, WatchFromDriver, WatchToTerminal, WatchDriverErrors, WatchDriverEnd,
  WatchSignals, WatchedEnds
};

// SIGHUP and SIGTERM while DSZ holds them: the handler writes the signal's
// number into a pipe the relay watches.
struct HeldSignals {
  int Pipe[2] = {-1, -1};
  volatile sig_atomic_t First = 0;
};
HeldSignals Held;


// The terminal's mode before DSZ made it raw.
struct TerminalMode {
  bool Changed = false;
  termios Found{};
};

// What happened to a read or a write.
enum class Flow { Moved, Waiting, Ended };

// The signal handling DSZ keeps while the driver runs, to put back after.
struct SavedSignals {
  struct sigaction Interrupt {}, Quit {}, BrokenPipe {};
};

bool Pending(const Passing& passing) { return passing.Start < passing.End; }

void Clear(Passing& passing) { passing.Start = passing.End = 0; }

void CloseEnd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

Flow ReadInto(int fd, Passing& passing, size_t most = sizeof(Passing::Bytes)) {
  ssize_t count = read(fd, passing.Bytes, most);
  if (count > 0) {
    passing.Start = 0;
    passing.End = static_cast<size_t>(count);
    return Flow::Moved;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return Flow::Waiting;
  return Flow::Ended;
}

Flow WriteFrom(int fd, Passing& passing) {
  ssize_t count = write(fd, passing.Bytes + passing.Start, passing.End - passing.Start);
  if (count >= 0) {
    passing.Start += static_cast<size_t>(count);
    return Flow::Moved;
  }
  if (errno == EINTR || errno == EAGAIN) return Flow::Waiting;
  return Flow::Ended;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Flow TakeDriverReports(Line& line) {
  char bytes[4096];
  ssize_t count = read(line.FromDriverErrors, bytes, sizeof bytes);
  if (count > 0) {
    TakeReports(*line.Reports, std::string(bytes, static_cast<size_t>(count)), SecondsSince(line.Started));
    return Flow::Moved;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return Flow::Waiting;
  return Flow::Ended;
}

// Whether a byte from the terminal shows that the far end takes part.
bool IsAnswer(Answering& answer, unsigned char byte) {
  switch (answer.Kind) {
    case FarEndAnswer::ZmodemHeader: {
      bool header = answer.AfterZpad && byte == CAN;
      answer.AfterZpad = byte == ZPAD;
      return header;
    }
    case FarEndAnswer::Block: return byte == 0x01 || byte == 0x02 || byte == 0x04;
    case FarEndAnswer::Request: return byte == 'C' || byte == 'G' || byte == 0x15;
  }
  return false;
}

void WatchForAnswer(Line& line, const Passing& arrived) {
  for (size_t i = arrived.Start; i < arrived.End && line.Answer.Waiting; ++i)
    if (IsAnswer(line.Answer, static_cast<unsigned char>(arrived.Bytes[i]))) line.Answer.Waiting = false;
}

// Counts CAN bytes in a row in what came from the terminal. Where the far
// end sends raw Xmodem or Ymodem blocks, CAN bytes inside a block are data:
// a run followed by anything but CAN or BS before the driver has ended is
// no cancel.
void WatchForCancel(Line& line, const Passing& arrived) {
  Cancel& cancel = line.Cancelling;
  for (size_t i = arrived.Start; i < arrived.End; ++i) {
    unsigned char byte = static_cast<unsigned char>(arrived.Bytes[i]);
    if (byte == CAN) {
      if (++cancel.Run >= CancelRun && !cancel.Asked) {
        cancel.Asked = true;
        cancel.Step = 0;
        cancel.Next = std::chrono::steady_clock::now() + std::chrono::milliseconds(GraceMs);
      }
      continue;
    }
    cancel.Run = 0;
    if (cancel.Asked && !cancel.ByDsz && cancel.Step == 0 && line.DataFromTerminal && byte != BS)
      cancel.Asked = false;
  }
}

// Ends the driver now: SIGTERM at once, SIGKILL two seconds later.
void EndDriverNow(Line& line) {
  Cancel& cancel = line.Cancelling;
  if (!cancel.Asked) {
    cancel.Asked = true;
    cancel.ByDsz = true;
    cancel.Step = 0;
  }
  if (cancel.Step == 0) cancel.Next = Clock::now();
}

// Takes the next step of a cancel that is due; the milliseconds until the
// step after it (-1: none).
int StepCancel(Line& line) {
  Cancel& cancel = line.Cancelling;
  if (!cancel.Asked || cancel.Step >= 2) return -1;
  auto now = std::chrono::steady_clock::now();
  if (now >= cancel.Next) {
    if (cancel.Step == 0) AskChildToEnd(line.Driver);
    else KillChild(line.Driver);
    ++cancel.Step;
    cancel.Next = now + std::chrono::milliseconds(KillMs);
    if (cancel.Step >= 2) return -1;
  }
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(cancel.Next - now).count();
  return static_cast<int>(left) + 1;
}

int MillisecondsUntil(Clock::time_point when) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

int Sooner(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

// Gives up on a far end that never answered, and hands the driver the
// "OO" that never came; the milliseconds until either is due (-1: none).
int StepWaits(Line& line) {
  int next = -1;
  if (line.Answer.Waiting && !line.Cancelling.Asked) {
    if (Clock::now() >= line.Answer.Deadline) {
      line.Answer.Waiting = false;
      line.Answer.GaveUp = true;
      Clear(line.ForTerminal);  // what the driver still had for the terminal is dropped
      EndDriverNow(line);
    } else {
      next = MillisecondsUntil(line.Answer.Deadline);
    }
  }
  Closing& close = line.Close;
  if (close.Answered && !close.Supplied && line.ToDriver >= 0) {
    if (Clock::now() < close.Deadline) return Sooner(next, MillisecondsUntil(close.Deadline));
    if (Pending(line.ForDriver)) return Sooner(next, 100);  // the far end's bytes go first
    std::memcpy(line.ForDriver.Bytes, "OO", 2);
    line.ForDriver.Start = 0;
    line.ForDriver.End = 2;
    close.Supplied = true;
  }
  return next;
}

// Watches the driver's output of a Zmodem receive for its ZFIN.
void WatchForClosing(Line& line, const Passing& output) {
  Closing& close = line.Close;
  for (size_t i = output.Start; i < output.End && close.Watching && !close.Answered; ++i) {
    char byte = output.Bytes[i];
    if (byte == ZfinHeader[close.Matched]) ++close.Matched;
    else close.Matched = byte == ZPAD ? 1 : 0;
    if (close.Matched == sizeof ZfinHeader) {
      close.Answered = true;
      close.Deadline = Clock::now() + std::chrono::milliseconds(ClosingWaitMs);
    }
  }
}

// Follows the cursor through bytes the terminal was handed.
void CountShown(Shown& shown, const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    bool continuing = shown.InCharacter && (byte & 0xC0) == 0x80;
    shown.InCharacter = byte >= 0x80 && (byte >= 0xC0 || continuing);
    if (byte == '\n' || byte == '\v' || byte == '\f') {
      ++shown.Rows;
    } else if (byte == '\r') {
      shown.Column = 0;
    } else if (byte == BS) {
      if (shown.Column > 0) --shown.Column;
    } else if (byte == '\t') {
      shown.Column = std::min(shown.Width - 1, (shown.Column / 8 + 1) * 8);
    } else if ((byte >= 0x20 && byte != 0x7F) && !continuing) {
      if (shown.Column >= shown.Width) {
        shown.Column = 0;
        ++shown.Rows;
      }
      ++shown.Column;
      shown.Any = true;
    }
  }
}

// Reads the driver's output; through tmux, wrapped for its passthrough.
Flow ReadDriverOutput(Line& line) {
  Passing& output = line.ForTerminal;
  if (line.Wrapping == nullptr) return ReadInto(line.FromDriver, output);
  Flow read = ReadInto(line.FromDriver, output, UnwrappedRoom(sizeof output.Bytes));
  if (read == Flow::Moved) output.End = WrapInPlace(*line.Wrapping, output.Bytes, output.End, sizeof output.Bytes);
  return read;
}

// Reads the terminal; through tmux, its keys mended.
Flow ReadTerminalInput(Line& line) {
  Passing& input = line.ForDriver;
  if (line.Wrapping == nullptr) return ReadInto(line.FromTerminal, input);
  Flow read = ReadInto(line.FromTerminal, input, sizeof input.Bytes / 2);
  if (read == Flow::Moved)
    input.End = MendKeysInPlace(line.Keys, *line.Wrapping, input.Bytes, input.End, sizeof input.Bytes);
  return read;
}

// Through tmux: the last wrapping ends once the driver's output has.
void EndWrappingOnTerminal(Line& line) {
  std::string end;
  if (line.Wrapping != nullptr) EndWrapping(*line.Wrapping, end);
  for (size_t at = 0; at < end.size() && line.ToTerminal >= 0;) {
    ssize_t count = write(line.ToTerminal, end.data() + at, end.size() - at);
    pollfd ready = {line.ToTerminal, POLLOUT, 0};
    if (count < 0 && errno == EAGAIN) poll(&ready, 1, 1000);
    else if (count < 0 && errno != EINTR) break;
    if (count > 0) at += static_cast<size_t>(count);
  }
}

void WatchEnds(const Line& line, pollfd ends[WatchedEnds]) {
  bool takeInput = !Pending(line.ForDriver) && line.ToDriver >= 0 && line.FromDriver >= 0;
  ends[WatchFromTerminal] = {takeInput ? line.FromTerminal : -1, POLLIN, 0};
  ends[WatchToDriver] = {Pending(line.ForDriver) ? line.ToDriver : -1, POLLOUT, 0};
  bool holding = Pending(line.ForTerminal) || (line.Wrapping != nullptr && line.Wrapping->AwaitingAnswer);
  ends[WatchFromDriver] = {holding ? -1 : line.FromDriver, POLLIN, 0};
  ends[WatchToTerminal] = {Pending(line.ForTerminal) ? line.ToTerminal : -1, POLLOUT, 0};
  ends[WatchDriverErrors] = {line.FromDriverErrors, POLLIN, 0};
  ends[WatchDriverEnd] = {line.Cancelling.Asked && !line.DriverEnded ? line.DriverEnd : -1, POLLIN, 0};
  ends[WatchSignals] = {Held.Pipe[0], POLLIN, 0};
}

// Writes what the driver sent on to the terminal, following the cursor.
Flow WriteToTerminal(Line& line) {
  size_t start = line.ForTerminal.Start;
  Flow wrote = WriteFrom(line.ToTerminal, line.ForTerminal);
  if (line.Wrapping == nullptr) CountShown(line.ShownRows, line.ForTerminal.Bytes + start, line.ForTerminal.Start - start);
  return wrote;
}

// The terminal takes no more output: the driver's next write fails too.
void GiveUpTerminalOutput(Line& line) {
  line.ToTerminal = -1;
  Clear(line.ForTerminal);
  CloseEnd(line.FromDriver);
}

void PassDriverOutput(Line& line, const pollfd ends[WatchedEnds]) {
  if (ends[WatchFromDriver].revents != 0) {
    Flow read = ReadDriverOutput(line);
    if (read == Flow::Ended) CloseEnd(line.FromDriver);
    if (read == Flow::Moved) {
      WatchForClosing(line, line.ForTerminal);
      if (line.Answer.GaveUp) Clear(line.ForTerminal);
    }
  }
  if (ends[WatchToTerminal].revents != 0 && WriteToTerminal(line) == Flow::Ended) GiveUpTerminalOutput(line);
  if (ends[WatchDriverErrors].revents != 0 && TakeDriverReports(line) == Flow::Ended) CloseEnd(line.FromDriverErrors);
}

// Terminal input is not read once the driver's output has ended or is
// ending (so is the driver): it stays queued at the terminal.
void PassTerminalInput(Line& line, const pollfd ends[WatchedEnds]) {
  bool driverEnding = line.FromDriver < 0 || (ends[WatchFromDriver].revents & POLLHUP) != 0;
  if (ends[WatchFromTerminal].revents != 0 && !driverEnding) {
    Flow read = ReadTerminalInput(line);
    if (read == Flow::Ended) line.FromTerminal = -1;
    if (read == Flow::Moved) {
      WatchForCancel(line, line.ForDriver);
      WatchForAnswer(line, line.ForDriver);
    }
  }
  if (ends[WatchToDriver].revents != 0 && WriteFrom(line.ToDriver, line.ForDriver) == Flow::Ended) {
    Clear(line.ForDriver);
    CloseEnd(line.ToDriver);
  }
  if (line.FromTerminal < 0 && !Pending(line.ForDriver)) CloseEnd(line.ToDriver);  // the driver reads end of file
}

// After a cancel, once the driver has ended: what it left in the pipes is
// taken, without waiting for anything that inherited their ends.
void TakeWhatIsLeft(Line& line) {
  while (line.FromDriver >= 0 && line.ToTerminal >= 0) {
    if (!Pending(line.ForTerminal) && ReadDriverOutput(line) != Flow::Moved) break;
    if (line.Answer.GaveUp) {
      Clear(line.ForTerminal);
      continue;
    }
    Flow wrote = WriteToTerminal(line);
    if (wrote == Flow::Ended) GiveUpTerminalOutput(line);
    if (wrote == Flow::Waiting) break;
  }
  while (line.FromDriverErrors >= 0 && TakeDriverReports(line) == Flow::Moved) {
  }
}

// A held signal came: the driver is ended at once.
void TakeHeldSignals(Line& line) {
  char numbers[16];
  while (read(Held.Pipe[0], numbers, sizeof numbers) > 0) {
  }
  EndDriverNow(line);
}

// Relays until the driver's output has ended and all of it has been
// written to the terminal (or the terminal took no more), and its
// standard error has ended; after a cancel, until the driver has ended.
void Relay(Line& line) {
  while (line.FromDriver >= 0 || line.FromDriverErrors >= 0) {
    if (line.DriverEnded) {
      TakeWhatIsLeft(line);
      return;
    }
    pollfd ends[WatchedEnds];
    WatchEnds(line, ends);
    if (poll(ends, WatchedEnds, Sooner(StepCancel(line), StepWaits(line))) < 0) {
      if (errno == EINTR) continue;
      Say(std::string("DSZ: cannot watch the line: ") + std::strerror(errno) + "\n");
      break;
    }
    if (ends[WatchSignals].revents != 0) TakeHeldSignals(line);
    PassDriverOutput(line, ends);
    PassTerminalInput(line, ends);
    if (ends[WatchDriverEnd].revents != 0) line.DriverEnded = true;
    StepCancel(line);
    StepWaits(line);
  }
}

void EnterRawMode(TerminalMode& mode) {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &mode.Found) != 0) return;
  termios raw = mode.Found;
  cfmakeraw(&raw);  // no echo, editing, CR/LF changes, XON/XOFF or signals; 8 bits
  raw.c_iflag &= ~(IXOFF | IXANY);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  mode.Changed = tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0;
}

// Waits until the output is handed over, then restores the saved mode
// after it: never discarding input or output.
void LeaveRawMode(const TerminalMode& mode) {
  if (isatty(STDOUT_FILENO)) tcdrain(STDOUT_FILENO);
  if (mode.Changed) tcsetattr(STDIN_FILENO, TCSADRAIN, &mode.Found);
}

void IgnoreSignals(SavedSignals& saved) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved.Interrupt);  // Ctrl-C is for the driver
  sigaction(SIGQUIT, &ignore, &saved.Quit);
  sigaction(SIGPIPE, &ignore, &saved.BrokenPipe);  // a closed end shows as an error
}

void RestoreSignals(const SavedSignals& saved) {
  sigaction(SIGINT, &saved.Interrupt, nullptr);
  sigaction(SIGQUIT, &saved.Quit, nullptr);
  sigaction(SIGPIPE, &saved.BrokenPipe, nullptr);
}

// Pipes made close-on-exec: [0] reads, [1] writes.
struct DriverPipes {
  int Input[2] = {-1, -1};   // DSZ -> the driver's standard input
  int Output[2] = {-1, -1};  // the driver's standard output -> DSZ
  int Errors[2] = {-1, -1};  // the driver's standard error -> DSZ
};

bool OpenPipes(DriverPipes& pipes) {
  return pipe2(pipes.Input, O_CLOEXEC) == 0 && pipe2(pipes.Output, O_CLOEXEC) == 0 &&
         pipe2(pipes.Errors, O_CLOEXEC) == 0;
}

void ClosePipes(DriverPipes& pipes) {
  for (int* ends : {pipes.Input, pipes.Output, pipes.Errors}) {
    CloseEnd(ends[0]);
    CloseEnd(ends[1]);
  }
}

// After the start: keeps DSZ's ends of the pipes.
void TakeDriverEnds(DriverPipes& pipes, Line& line) {
  CloseEnd(pipes.Input[0]);
  CloseEnd(pipes.Output[1]);
  CloseEnd(pipes.Errors[1]);
  line.ToDriver = pipes.Input[1];
  line.FromDriver = pipes.Output[0];
  line.FromDriverErrors = pipes.Errors[0];
  pipes.Input[1] = pipes.Output[0] = pipes.Errors[0] = -1;
  for (int end : {line.ToDriver, line.FromDriver, line.FromDriverErrors}) fcntl(end, F_SETFL, O_NONBLOCK);
}

void ReportStartFailure(const LineRun& run, const StartedChild& child) {
  if (child.EnteringDirectory)
    Say("DSZ: cannot enter " + run.WorkingDirectory + ": " + std::strerror(child.Error) + "\n");
  else
    Say("DSZ: cannot start " + run.Names.front() + ": " + std::strerror(child.Error) +
        " (the lrzsz package provides it)\n");
}

// On a terminal: the cursor back to where the driver's output began, and
// everything from there on erased.
void ClearShown(const Shown& shown) {
  if (!shown.Any || !isatty(STDOUT_FILENO)) return;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return;
  std::string erase = "\r";
  if (shown.Rows > 0) erase += "\x1b[" + std::to_string(shown.Rows) + "A";
  erase += "\x1b[J";
  for (size_t at = 0; at < erase.size();) {
    ssize_t count = write(STDOUT_FILENO, erase.data() + at, erase.size() - at);
    if (count <= 0 && errno != EINTR) break;
    if (count > 0) at += static_cast<size_t>(count);
  }
}

// Starts the driver and relays the line until it has ended.
void RunDriver(const LineRun& run, DriverPipes& pipes, DriverReports& reports, LineOutcome& outcome) {
  ChildStart start;
  start.Names = run.Names;
  start.Arguments = run.Arguments;
  start.WorkingDirectory = run.WorkingDirectory;
  start.WorkingDirectoryDescriptor = run.Directory;
  start.Input = pipes.Input[0];
  start.Output = pipes.Output[1];
  start.Errors = pipes.Errors[1];
  Line line;
  line.Started = std::chrono::steady_clock::now();
  StartedChild child = StartChild(start);
  if (child.Id < 0) {
    ReportStartFailure(run, child);
    outcome.Status = child.EnteringDirectory ? 126 : 127;
    return;
  }
  outcome.Started = true;
  line.Reports = &reports;
  line.DataFromTerminal = run.DataFromTerminal;
  line.Answer.Kind = run.Answer;
  line.Answer.Waiting = run.AnswerWaitMs > 0;
  line.Answer.Deadline = line.Started + std::chrono::milliseconds(run.AnswerWaitMs);
  line.Close.Watching = run.SuppliesClosing;
  line.ShownRows.Width = TerminalWidth();
  TmuxWrapping wrapping;
  if (run.ThroughTmux) line.Wrapping = &wrapping;
  line.Driver = child.Id;
  line.DriverEnd = WatchChildEnd(child.Id);
  TakeDriverEnds(pipes, line);
  TerminalMode mode;
  EnterRawMode(mode);
  if (HeldSignal() != 0) EndDriverNow(line);
  Relay(line);
  EndWrappingOnTerminal(line);
  for (int* end : {&line.ToDriver, &line.FromDriver, &line.FromDriverErrors, &line.DriverEnd}) CloseEnd(*end);
  outcome.Status = WaitForChild(child.Id);
  outcome.Elapsed = SecondsSince(line.Started);
  outcome.NoAnswer = line.Answer.GaveUp;
  outcome.ClosingSupplied = line.Close.Supplied;
  outcome.Cancelled = line.Cancelling.Asked && !line.Cancelling.ByDsz;
  if (outcome.NoAnswer) ClearShown(line.ShownRows);
  FinishReports(reports, outcome.Elapsed);
  LeaveRawMode(mode);
  // The far end's program ends about when the driver does; what DSZ writes
  // next is for the user, so it waits until that program has had time to
  // hand its terminal back rather than swallow the lines as protocol bytes.
  if (mode.Changed && !line.Cancelling.Asked) std::this_thread::sleep_for(std::chrono::milliseconds(FarEndPauseMs));
}

}  // namespace

LineOutcome RunOnLine(const LineRun& run, DriverReports& reports) {
  LineOutcome outcome;
  SavedSignals saved;
  IgnoreSignals(saved);
  DriverPipes pipes;
  if (OpenPipes(pipes)) {
    RunDriver(run, pipes, reports, outcome);
  } else {
    Say("DSZ: cannot start " + run.Names.front() + ": " + std::strerror(errno) + "\n");
    outcome.Status = 126;
  }
  ClosePipes(pipes);
  RestoreSignals(saved);
  return outcome;
}

namespace {

void HoldSignal(int number) {
  int saved = errno;
  if (Held.First == 0) Held.First = number;
  char byte = static_cast<char>(number);
  if (write(Held.Pipe[1], &byte, 1) < 0) {
  }
  errno = saved;
}

}  // namespace

void HoldEndingSignals() {
  if (Held.Pipe[0] >= 0 || pipe2(Held.Pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction hold {};
  hold.sa_handler = HoldSignal;
  sigemptyset(&hold.sa_mask);
  sigaction(SIGHUP, &hold, nullptr);
  sigaction(SIGTERM, &hold, nullptr);
}

int HeldSignal() { return Held.First; }
