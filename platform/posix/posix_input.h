// Terminal input: reads the bytes the terminal sends, decodes them into
// keystrokes for the emulated type-ahead buffer and into mouse readings,
// and holds the platform's one wait (poll on the terminal and the signal
// pipe). Keystrokes that find the buffer full wait here: nothing is lost.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/posix_terminal.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_check.h"

// What one read of the mouse driver gives for one terminal mouse report:
// the buttons held and the pointer's offset from where it was last put.
struct MouseReading {
  uint8_t Buttons;  // 1 left, 2 right, 0 none
  int RowOffset;    // rows away from the set position (wheel: -2 up, +3 down)
};

// Without a wake-up in between, the terminal and the signal pipe are
// looked at again only after this long: a keystroke costs one poll, one
// read and the write of its screen, however often the program asks.
constexpr int LookAgainMs = 20;

// What the last sleep woke up to, until it is acted on.
struct WakeUp {
  bool Fresh = false;     // not acted on yet
  bool Terminal = false;  // the terminal has input (or hung up)
  bool Signals = false;   // the signal pipe holds signals
};

// Requests for the cursor's position and their answers.
struct CursorPositionRequest {
  int Awaited = 0;                      // answers still wanted
  std::vector<CursorPosition> Answers;  // those that came, in order
  int Late = 0;                         // answers that did not come in time and may still come
  int64_t LateUntil = 0;                // ... until then (monotonic milliseconds)
  int64_t Deadline = 0;                 // the answers awaited until then
  size_t AskedBytes = 0;                // of the requests' bytes, for late answers' time
};

// The terminal input between two calls. The console runtime owns the one
// instance and hands it to the steps below.
struct InputState {
  KeyDecoder Decoder;
  int EscapeQuietMs = 40;                               // a lone ESC is Esc after this much quiet (ESCDELAY)
  std::deque<std::pair<uint8_t, uint8_t>> WaitingKeys;  // no room in the buffer yet
  std::deque<MouseReading> Readings;                    // decoded mouse presses not read yet
  int64_t LastByteAt = 0;                               // monotonic milliseconds of the last byte read
  WakeUp LastWakeUp;
  int64_t LastLookAt = -LookAgainMs;  // when the terminal was last looked at
  CursorPositionRequest Position;
  bool AfterChild = false;  // a child has had the terminal: a far end may still talk
  bool AnswerHeld = false;  // the decoder's pending bytes may begin a late answer: held longer
  int MouseX = 0;           // where the pointer was last put (virtual pixels)
  int MouseY = 0;
};

// Hands the decoder the key strings of the user's terminal and takes the
// lone-Esc time from ESCDELAY. Ctrl-L read while the full screen shows is
// no keystroke: it makes the next refresh repaint everything.
void StartTerminalInput(InputState& input, const TerminalCapabilities& caps);
// Takes in whatever the terminal has sent, without waiting: decodes it,
// finishes a lone ESC after its quiet time, and moves keystrokes into the
// type-ahead buffer as far as there is room. Acts on pending signals.
void TakeInTerminalInput(TerminalSession& session, InputState& input);
// Sleeps until the terminal sends something, a signal arrives or timeoutMs
// passes (timeoutMs < 0: no limit); also wakes when a half-read ESC is due.
// End of input (a hang-up) ends the program with the terminal restored,
// status 129 as for SIGHUP.
void SleepUntilTerminalInput(InputState& input, int timeoutMs);
// Sends bytes that hold `requests` requests for the cursor's position
// (ESC [ 6 n); work may go on while they travel. Then AwaitCursorPositions
// waits until timeoutMs after the sending for their answers, keeping keys
// that arrive meanwhile. The answers that came in time, in order; one that
// comes later is dropped when it is read, never taken as a key: while one
// may still come, bytes that may begin one (ESC, ESC [ 2 ;) wait longer for
// the rest, which joins them when it comes (anything else comes after them,
// as it would have).
void SendCursorPositionRequests(InputState& input, const std::string& bytes, int requests, int timeoutMs);
std::vector<CursorPosition> AwaitCursorPositions(TerminalSession& session, InputState& input);
// Sleeps timeoutMs without reading the terminal; signals are acted on.
void SleepFor(TerminalSession& session, int timeoutMs);
// Empties the type-ahead buffer, the keystrokes waiting here, the mouse
// readings, the decoder's pending bytes and the terminal's input queue.
void FlushTerminalInput(InputState& input);

// Before a child gets the terminal: waits (a short while at most) for the
// answers of the start-up check still on their way, so that none reaches
// the child; keys typed meanwhile are kept.
void AwaitLateAnswers(TerminalSession& session, InputState& input);
// After a child program, with the line quiet (QuietenLine): discards what
// the terminal sends until it has been quiet for a moment (a protocol
// peer's last packets, which would read as keystrokes and signal
// characters), within a short limit. From then on, what reads as a far
// end starting to talk again (a Zmodem header, a cancel, the "rz" a sender
// types first) is no key: it is answered with cancels and discarded too.
void DiscardLeftoverInput(TerminalSession& session, InputState& input);

bool MouseReadingWaiting(const InputState& input);
// Takes the oldest mouse reading; false when there is none.
bool TakeMouseReading(InputState& input, MouseReading& reading);
void DropMouseReadings(InputState& input);

// The reading that one decoded mouse press gives: a wheel step reads as the
// pointer 2 rows above or 3 rows below where it was put, a left or right
// press as that button held, each for one read.
MouseReading MouseReadingOf(MouseAction action);
