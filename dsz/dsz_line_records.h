// The records of a line's run (dsz_line.cpp) besides its ends: a cancel,
// the far end's answer, the end of a Zmodem receive. For the line's own
// files only.
#pragma once

#include <chrono>

#include "dsz/dsz_watch.h"

using Clock = std::chrono::steady_clock;

// Ending the driver: after a cancel, when the far end never answered or
// fell silent, or on a held signal.
struct Cancel {
  bool Asked = false;        // five came, or DSZ ends the driver for another reason
  bool ByDsz = false;        // DSZ's own reason, not a cancel from the terminal
  bool DriverFirst = false;  // the driver cancelled before the far end's CAN came: they answer it
  int Step = 0;              // 0 waiting for the grace, 1 SIGTERM sent, 2 SIGKILL sent
  Clock::time_point Next;    // when the next step is due
};

// Whether the far end took part yet, and till when DSZ waits for it; once
// it has, when it was last heard.
struct Answering {
  Watched Kind = Watched::ZmodemAnswer;
  bool Came = false;
  bool Limited = false;  // a limit applies to the wait
  Clock::time_point Deadline;
  bool GaveUp = false;          // DSZ ended the driver for want of an answer
  int SilenceMs = 0;            // 0: no limit
  Clock::time_point LastHeard;  // the last byte from the far end (or taken by it, in a send)
  bool FellSilent = false;      // DSZ ended the driver for the far end's silence
};

// The end of a Zmodem receive: the driver's ZFIN, then the sender's "OO".
struct Closing {
  bool Answered = false;       // the driver answered ZFIN
  Clock::time_point Deadline;  // when DSZ hands "OO" over itself
  bool Came = false;           // the sender's "OO" came
  bool Supplied = false;
};
