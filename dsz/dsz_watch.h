// The byte watchers of DSZ's line: what DSZ looks for in the bytes it
// relays (dsz_line.h), each a rule of a table. Pure: bytes in, events out;
// the line decides what an event does (ending the driver, handing it "OO").
//
// A sequence rule is a row of steps, each step the set of bytes it takes;
// it fires when a run of bytes matches all its steps. A rule watches one
// side of the line and is switched on and off by the line as the transfer
// goes: the far end's answer only until it came, its closing "OO" only once
// the driver answered ZFIN. The cursor rule follows the driver's output as
// a terminal shows it, a row of moves for each kind of byte.
#pragma once

#include <bitset>
#include <cstddef>

// What the rules look for; Count is their number.
enum class Watched {
  Cancel,           // five CAN in a row from the far end's side (Ctrl-X five times)
  CancelWithdrawn,  // after a cancel, a byte that is neither CAN nor BS (raw block data)
  ZmodemAnswer,     // "*" ZDLE: the start of every Zmodem header
  BlockAnswer,      // SOH, STX or EOT: an Xmodem or Ymodem sender's block
  RequestAnswer,    // 'C', 'G' or NAK: an Xmodem or Ymodem receiver asking for one
  ClosingAsked,     // the driver's Zmodem hex header ZFIN: "*" ZDLE "B08"
  ClosingCame,      // the sender's closing "OO"
  DriverCancel,     // five CAN in a row from the driver: it cancels (Zmodem, where data never holds them)
  Count
};

// Which side of the line a rule reads.
enum class WatchSide { FromFarEnd, FromDriver };

// One row: the side, the event and its steps (at most MaxSteps).
constexpr size_t MaxSteps = 5;
struct SequenceRule {
  Watched Event;
  WatchSide Side;
  size_t Steps;                     // how many of Step are used
  std::bitset<256> Step[MaxSteps];  // the bytes each step takes
};

// The table, indexed by Watched.
const SequenceRule& RuleOf(Watched event);

// The rules' state: which are on and how far each has matched.
struct Watchers {
  std::bitset<static_cast<size_t>(Watched::Count)> On;
  size_t Matched[static_cast<size_t>(Watched::Count)] = {};
  // Of the last WatchBytes: one past the byte that completed each rule's
  // last match among the bytes fed (0: it did not fire).
  size_t LastEnd[static_cast<size_t>(Watched::Count)] = {};
};

void SwitchOn(Watchers& watchers, Watched event);
void SwitchOff(Watchers& watchers, Watched event);  // and forgets what it matched
bool IsOn(const Watchers& watchers, Watched event);

// Feeds count bytes from side into the rules that are on and read it;
// returns the events that fired, as bits (1 << Watched). A rule that fires
// starts matching afresh after the byte that completed it.
unsigned WatchBytes(Watchers& watchers, WatchSide side, const char* bytes, size_t count);

inline bool Fired(unsigned events, Watched event) {
  return (events >> static_cast<unsigned>(event) & 1u) != 0;
}

// Where the driver's output has taken the cursor since the driver
// started, counted as a terminal shows it: rows moved down, and the column.
struct Shown {
  int Width = 80;
  int Column = 0;
  int Rows = 0;
  bool Any = false;          // a character was shown
  bool InCharacter = false;  // inside a UTF-8 character
};

// The cursor rule's moves, one for each kind of byte.
enum class CursorMove { None, Down, Home, Back, Tab, Advance };
CursorMove CursorMoveOf(unsigned char byte);

// Follows the cursor through bytes the terminal was handed.
void FollowCursor(Shown& shown, const char* bytes, size_t count);
