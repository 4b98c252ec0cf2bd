// The ends of DSZ's line around the relay (dsz_line.cpp): the terminal's
// mode, the signals DSZ holds or ignores while a driver runs, and the pipes
// to the driver. For the line's own files only.
#pragma once

#include <termios.h>

#include <signal.h>

#include <cstddef>
#include <string>

#include "dsz/dsz_watch.h"

// The terminal's mode before DSZ made it raw.
struct TerminalMode {
  bool Changed = false;
  termios Found{};
};

// Makes a terminal on standard input raw: eight clean bits each way, no
// echo, editing, CR/LF changes, XON/XOFF or signals.
void EnterRawMode(TerminalMode& mode);
// Waits until the output is handed over, then gives the saved mode back
// kept quiet until DSZ exits (see dsz_line_end.h). dropInput: what the
// terminal typed meanwhile is discarded first (the rest of a cancel's
// Ctrl-X).
void LeaveRawMode(const TerminalMode& mode, bool dropInput);

// The signal handling DSZ keeps while the driver runs, to put back after.
struct SavedSignals {
  struct sigaction Interrupt {
  }, Quit{}, BrokenPipe{};
};
void IgnoreSignals(SavedSignals& saved);
void RestoreSignals(const SavedSignals& saved);

// The read end of the pipe a held signal's number is written into; -1
// before HoldEndingSignals (dsz_line.h).
int HeldSignalPipe();

// Pipes made close-on-exec: [0] reads, [1] writes.
struct DriverPipes {
  int Input[2] = {-1, -1};   // DSZ -> the driver's standard input
  int Output[2] = {-1, -1};  // the driver's standard output -> DSZ
  int Errors[2] = {-1, -1};  // the driver's standard error -> DSZ
};
bool OpenPipes(DriverPipes& pipes);
void ClosePipes(DriverPipes& pipes);

// Bytes read from one side of the line and not yet written to the other.
// A side is read only when its passing is empty, so DSZ never takes more
// from the terminal than the driver is ready for.
struct Passing {
  char Bytes[16384];
  size_t Start = 0;  // the first byte not yet written
  size_t End = 0;    // one past the last byte read
};

// What happened to a read or a write.
enum class Flow { Moved, Waiting, Ended };

bool Pending(const Passing& passing);
void Clear(Passing& passing);
// Reads into an empty passing; writes what is pending of it.
Flow ReadInto(int fd, Passing& passing, size_t most = sizeof(Passing::Bytes));
Flow WriteFrom(int fd, Passing& passing);

// The sooner of two waits in milliseconds, -1 being none.
int Sooner(int a, int b);

// Says why the driver of run could not start.
struct LineRun;
struct StartedChild;
void ReportStartFailure(const LineRun& run, const StartedChild& child);

// Closes fd when open and makes it -1.
void CloseEnd(int& fd);

// On a terminal: the cursor back to where the driver's output began, and
// everything from there on erased.
void ClearShown(const Shown& shown);
