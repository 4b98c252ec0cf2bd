#include "dsz/dsz_line.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "dsz/dsz_line_end.h"
#include "dsz/dsz_line_ends.h"
#include "dsz/dsz_line_records.h"
#include "dsz/dsz_line_tmux.h"
#include "dsz/dsz_say.h"
#include "dsz/dsz_watch.h"
#include "dsz/tmux_passthrough.h"
#include "platform/posix/child_process.h"

namespace {

// Ctrl-X five times from the terminal: the driver gets GraceMs to end by
// itself (lrzsz ends on five CAN during its protocol), then SIGTERM, then
// SIGKILL KillMs later.
constexpr int CancelRun = 5;
constexpr int GraceMs = 1000;
constexpr int KillMs = 2000;
constexpr unsigned char CAN = 0x18;
constexpr int FarEndPauseMs = 500;
constexpr int ClosingWaitMs = 1000;  // once a Zmodem receive's driver answered ZFIN: the wait for "OO"

// The ends DSZ relays between; -1 once an end is closed or given up.
struct Line {
  int FromTerminal = STDIN_FILENO;
  int ToTerminal = STDOUT_FILENO;
  int ToDriver = -1;                 // the driver's standard input
  int FromDriver = -1;               // the driver's standard output
  int FromDriverErrors = -1;         // the driver's standard error
  Passing ForDriver;                 // read from the terminal
  Passing ForTerminal;               // read from the driver
  DriverReports* Reports = nullptr;  // what the driver's standard error says
  Clock::time_point Started;
  Watchers Watch;
  Cancel Cancelling;
  Answering Answer;
  Closing Close;
  Shown ShownRows;       // followed only until the far end answered
  bool Sending = false;  // the driver's output is the data
  int Driver = -1;       // its process id
  int DriverEnd = -1;    // readable once it has ended
  bool DriverEnded = false;
  bool DriverCancelled = false;      // the driver sent a cancel of its own
  TmuxWrapping* Wrapping = nullptr;  // through tmux's passthrough
  TmuxKeys Keys;                     // what tmux hands on as keys, then
};

// Where the poll set watches each end.
enum LineEnd {
  WatchFromTerminal,
  WatchToDriver,
  WatchFromDriver,
  WatchToTerminal,
  WatchDriverErrors,
  WatchDriverEnd,
  WatchSignals,
  WatchedEnds
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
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

void StartCancel(Cancel& cancel) {
  cancel.Asked = true;
  cancel.Step = 0;
  cancel.Next = Clock::now() + std::chrono::milliseconds(GraceMs);
}

// What came from the far end's side: its answer, a cancel (five CAN in a
// row), the closing "OO". Where the far end sends raw block data, CAN bytes
// inside a block are data: a run followed by anything but CAN or BS before
// the driver has ended is no cancel.
void WatchFarEnd(Line& line, const Passing& arrived) {
  line.Answer.LastHeard = Clock::now();
  Watchers& watch = line.Watch;
  const char* bytes = arrived.Bytes + arrived.Start;
  unsigned events = WatchBytes(watch, WatchSide::FromFarEnd, bytes, arrived.End - arrived.Start);
  Cancel& cancel = line.Cancelling;
  size_t cancelEnd = watch.LastEnd[static_cast<size_t>(Watched::Cancel)];
  size_t dataEnd = watch.LastEnd[static_cast<size_t>(Watched::CancelWithdrawn)];
  if (!cancel.ByDsz && cancel.Step == 0) {
    if (Fired(events, Watched::Cancel) && cancelEnd > dataEnd && !cancel.Asked) {
      StartCancel(cancel);
      cancel.DriverFirst = line.DriverCancelled;
    } else if (Fired(events, Watched::CancelWithdrawn) && dataEnd > cancelEnd) cancel.Asked = false;
  }
  if (Fired(events, line.Answer.Kind)) {
    line.Answer.Came = true;
    SwitchOff(watch, line.Answer.Kind);
  }
  if (Fired(events, Watched::ClosingCame)) {
    line.Close.Came = true;
    SwitchOff(watch, Watched::ClosingCame);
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

// Gives up on a far end that never answered or fell silent; the
// milliseconds until that is due (-1: none).
int StepFarEndWaits(Line& line) {
  Answering& answer = line.Answer;
  Clock::time_point now = Clock::now();
  if (line.Cancelling.Asked) return -1;
  if (Pending(line.ForDriver)) answer.LastHeard = now;  // the driver is behind, not the far end
  if (!answer.Came && answer.Limited) {
    if (now < answer.Deadline) return MillisecondsUntil(answer.Deadline);
    answer.GaveUp = true;
    Clear(line.ForTerminal);  // what the driver still had for the terminal is dropped
    EndDriverNow(line);
    return -1;
  }
  if (!answer.Came || answer.SilenceMs <= 0 || line.Close.Answered) return -1;
  Clock::time_point silentFrom = answer.LastHeard + std::chrono::milliseconds(answer.SilenceMs);
  if (now < silentFrom) return MillisecondsUntil(silentFrom);
  answer.FellSilent = true;
  EndDriverNow(line);
  return -1;
}

// Hands the driver the "OO" that never came; the milliseconds until that
// is due (-1: none).
int StepClosing(Line& line) {
  Closing& close = line.Close;
  if (!close.Answered || close.Came || close.Supplied || line.ToDriver < 0) return -1;
  if (Clock::now() < close.Deadline) return MillisecondsUntil(close.Deadline);
  if (Pending(line.ForDriver)) return 100;  // the far end's bytes go first
  std::memcpy(line.ForDriver.Bytes, "OO", 2);
  line.ForDriver.Start = 0;
  line.ForDriver.End = 2;
  close.Supplied = true;
  return -1;
}

int StepWaits(Line& line) { return Sooner(StepFarEndWaits(line), StepClosing(line)); }

// What the driver sent: a cancel of its own, its answer to ZFIN in a
// Zmodem receive.
void WatchDriver(Line& line, const Passing& output) {
  const char* bytes = output.Bytes + output.Start;
  unsigned events = WatchBytes(line.Watch, WatchSide::FromDriver, bytes, output.End - output.Start);
  if (Fired(events, Watched::DriverCancel)) {
    line.DriverCancelled = true;
    SwitchOff(line.Watch, Watched::DriverCancel);
  }
  if (!Fired(events, Watched::ClosingAsked)) return;
  SwitchOff(line.Watch, Watched::ClosingAsked);
  SwitchOn(line.Watch, Watched::ClosingCame);
  line.Close.Answered = true;
  line.Close.Deadline = Clock::now() + std::chrono::milliseconds(ClosingWaitMs);
}

// Reads the driver's output; through tmux, wrapped for its passthrough.
Flow ReadDriverOutput(Line& line) {
  if (line.Wrapping == nullptr) return ReadInto(line.FromDriver, line.ForTerminal);
  return ReadWrapped(line.FromDriver, line.ForTerminal, *line.Wrapping);
}

// Reads the terminal; through tmux, its keys mended.
Flow ReadTerminalInput(Line& line) {
  if (line.Wrapping == nullptr) return ReadInto(line.FromTerminal, line.ForDriver);
  return ReadMended(line.FromTerminal, line.ForDriver, line.Keys, *line.Wrapping);
}

void WatchEnds(const Line& line, pollfd ends[WatchedEnds]) {
  bool takeInput = !Pending(line.ForDriver) && line.ToDriver >= 0 && line.FromDriver >= 0;
  ends[WatchFromTerminal] = {takeInput ? line.FromTerminal : -1, POLLIN, 0};
  ends[WatchToDriver] = {Pending(line.ForDriver) ? line.ToDriver : -1, POLLOUT, 0};
  bool holding = Pending(line.ForTerminal) || (line.Wrapping != nullptr && TmuxRoom(*line.Wrapping) == 0);
  ends[WatchFromDriver] = {holding ? -1 : line.FromDriver, POLLIN, 0};
  ends[WatchToTerminal] = {Pending(line.ForTerminal) ? line.ToTerminal : -1, POLLOUT, 0};
  ends[WatchDriverErrors] = {line.FromDriverErrors, POLLIN, 0};
  ends[WatchDriverEnd] = {line.Cancelling.Asked && !line.DriverEnded ? line.DriverEnd : -1, POLLIN, 0};
  ends[WatchSignals] = {HeldSignalPipe(), POLLIN, 0};
}

// Writes what the driver sent on to the terminal. The cursor is followed
// only until the far end answered (its rows are cleared only when it never
// did); in a send, what the far end takes shows it is there.
Flow WriteToTerminal(Line& line) {
  size_t start = line.ForTerminal.Start;
  Flow wrote = WriteFrom(line.ToTerminal, line.ForTerminal);
  size_t written = line.ForTerminal.Start - start;
  if (!line.Answer.Came && line.Wrapping == nullptr)
    FollowCursor(line.ShownRows, line.ForTerminal.Bytes + start, written);
  else if (line.Sending && written > 0) line.Answer.LastHeard = Clock::now();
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
      WatchDriver(line, line.ForTerminal);
      if (line.Answer.GaveUp) Clear(line.ForTerminal);
    }
  }
  if (ends[WatchToTerminal].revents != 0 && WriteToTerminal(line) == Flow::Ended) GiveUpTerminalOutput(line);
  if (ends[WatchDriverErrors].revents != 0 && TakeDriverReports(line) == Flow::Ended)
    CloseEnd(line.FromDriverErrors);
}

// Terminal input is not read once the driver's output has ended or is
// ending (so is the driver): it stays queued at the terminal.
void PassTerminalInput(Line& line, const pollfd ends[WatchedEnds]) {
  bool driverEnding = line.FromDriver < 0 || (ends[WatchFromDriver].revents & POLLHUP) != 0;
  if (ends[WatchFromTerminal].revents != 0 && !driverEnding) {
    Flow read = ReadTerminalInput(line);
    if (read == Flow::Ended) line.FromTerminal = -1;
    if (read == Flow::Moved) WatchFarEnd(line, line.ForDriver);
  }
  if (ends[WatchToDriver].revents != 0 && WriteFrom(line.ToDriver, line.ForDriver) == Flow::Ended) {
    Clear(line.ForDriver);
    CloseEnd(line.ToDriver);
  }
  if (line.FromTerminal < 0 && !Pending(line.ForDriver))
    CloseEnd(line.ToDriver);  // the driver reads end of file
}

// Once the driver has ended: what it left in the pipes is taken, without
// waiting for anything that inherited their ends.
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
  while (line.FromDriverErrors >= 0 && TakeDriverReports(line) == Flow::Moved) {}
}

// A run of Ctrl-X the driver ended on before the far end answered: the
// rest of the run is taken from the terminal (GraceMs at most for each
// byte), so that none is left to be echoed, and the cancel counts as one.
void FinishCancelRun(Line& line) {
  size_t& run = line.Watch.Matched[static_cast<size_t>(Watched::Cancel)];
  if (line.Answer.Came || line.Cancelling.Asked || run == 0 || line.FromTerminal < 0) return;
  while (run > 0 && run < CancelRun) {
    pollfd input = {line.FromTerminal, POLLIN, 0};
    unsigned char byte = 0;
    if (poll(&input, 1, GraceMs) <= 0 || read(line.FromTerminal, &byte, 1) != 1) return;
    run = byte == CAN ? run + 1 : 0;
  }
  if (run == CancelRun) line.Cancelling.Asked = true;
}

// A held signal came: the driver is ended at once.
void TakeHeldSignals(Line& line) {
  char numbers[16];
  while (read(HeldSignalPipe(), numbers, sizeof numbers) > 0) {}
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

// The line's watchers and waits as the run asks.
void SetUpWatch(const LineRun& run, Line& line) {
  switch (run.Answer) {
    case FarEndAnswer::ZmodemHeader: line.Answer.Kind = Watched::ZmodemAnswer; break;
    case FarEndAnswer::Block: line.Answer.Kind = Watched::BlockAnswer; break;
    case FarEndAnswer::Request: line.Answer.Kind = Watched::RequestAnswer; break;
  }
  SwitchOn(line.Watch, Watched::Cancel);
  SwitchOn(line.Watch, line.Answer.Kind);
  if (run.DataFromTerminal) SwitchOn(line.Watch, Watched::CancelWithdrawn);
  if (run.SuppliesClosing) SwitchOn(line.Watch, Watched::ClosingAsked);
  // A receiving driver's own cancel (a full disk, say), which the far end answers.
  if (line.Answer.Kind == Watched::ZmodemAnswer && !run.Sending) SwitchOn(line.Watch, Watched::DriverCancel);
  line.Sending = run.Sending;
  line.Answer.Limited = run.AnswerWaitMs > 0;
  line.Answer.Deadline = line.Started + std::chrono::milliseconds(run.AnswerWaitMs);
  line.Answer.SilenceMs = run.SilenceMs;
  line.ShownRows.Width = TerminalWidth();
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
  line.Started = Clock::now();
  StartedChild child = StartChild(start);
  if (child.Id < 0) {
    ReportStartFailure(run, child);
    outcome.Status = child.EnteringDirectory ? 126 : 127;
    return;
  }
  outcome.Started = true;
  line.Reports = &reports;
  SetUpWatch(run, line);
  TmuxWrapping wrapping;
  wrapping.Window = TmuxWindow(run.TmuxCells);
  if (run.ThroughTmux) line.Wrapping = &wrapping;
  line.Driver = child.Id;
  line.DriverEnd = WatchChildEnd(child.Id);
  TakeDriverEnds(pipes, line);
  TerminalMode mode;
  EnterRawMode(mode);
  if (HeldSignal() != 0) EndDriverNow(line);
  Relay(line);
  FinishCancelRun(line);
  if (line.Wrapping != nullptr) EndWrappingOn(line.ToTerminal, *line.Wrapping);
  for (int* end : {&line.ToDriver, &line.FromDriver, &line.FromDriverErrors, &line.DriverEnd}) CloseEnd(*end);
  outcome.Status = WaitForChild(child.Id);
  outcome.Elapsed = SecondsSince(line.Started);
  outcome.NoAnswer = line.Answer.GaveUp;
  outcome.Silent = line.Answer.FellSilent;
  outcome.ClosingSupplied = line.Close.Supplied;
  outcome.ClosingCame = line.Close.Came;
  outcome.Cancelled = line.Cancelling.Asked && !line.Cancelling.ByDsz && !line.Cancelling.DriverFirst;
  outcome.SignalledByDsz = line.Cancelling.Step > 0;
  if (outcome.NoAnswer && mode.Changed) CancelLateFarEnd();
  if (outcome.NoAnswer) ClearShown(line.ShownRows);
  FinishReports(reports, outcome.Elapsed);
  LeaveRawMode(mode, outcome.Cancelled);
  // The far end's program ends about when the driver does; DSZ's next lines are for the user, so it waits
  // until that program has handed its terminal back (a sender whose "OO" came has sent its last).
  if (mode.Changed && !line.Cancelling.Asked && !line.Close.Came)
    std::this_thread::sleep_for(std::chrono::milliseconds(FarEndPauseMs));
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
