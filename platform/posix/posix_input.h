// Terminal input: reads the bytes the terminal sends, decodes them into
// keystrokes for the emulated type-ahead buffer and into mouse readings,
// and holds the platform's one wait (poll on the terminal and the signal
// pipe). Keystrokes that find the buffer full wait here: nothing is lost.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/key_decoder.h"

// What one read of the mouse driver gives for one terminal mouse report:
// the buttons held and the pointer's offset from where it was last put.
struct MouseReading {
  uint8_t Buttons;  // 1 left, 2 right, 0 none
  int RowOffset;    // rows away from the set position (wheel: -2 up, +3 down)
};

// Hands the decoder the key strings of the user's terminal and takes the
// lone-Esc time from ESCDELAY. Ctrl-L read while the full screen shows is
// no keystroke: it makes the next refresh repaint everything.
void StartTerminalInput(const TerminalCapabilities& caps);
// Takes in whatever the terminal has sent, without waiting: decodes it,
// finishes a lone ESC after its quiet time, and moves keystrokes into the
// type-ahead buffer as far as there is room. Acts on pending signals.
void TakeInTerminalInput();
// Sleeps until the terminal sends something, a signal arrives or timeoutMs
// passes (timeoutMs < 0: no limit); also wakes when a half-read ESC is due.
// End of input (a hang-up) ends the program with the terminal restored,
// status 129 as for SIGHUP.
void SleepUntilTerminalInput(int timeoutMs);
// Sends bytes followed by a request for the cursor's position (ESC [ 6 n)
// and waits up to timeoutMs for the answer, keeping keys that arrive
// meanwhile. False when none came in time; an answer that comes later is
// dropped when it is read, never taken as a key.
bool AskCursorPosition(const std::string& bytes, int timeoutMs, int& col, int& row);
// Sleeps timeoutMs without reading the terminal; signals are acted on.
void SleepFor(int timeoutMs);
// Empties the type-ahead buffer, the keystrokes waiting here, the mouse
// readings, the decoder's pending bytes and the terminal's input queue.
void FlushTerminalInput();

// After a child program: discards what the terminal sends until it has
// been quiet for a moment (a protocol peer's last packets, which would read
// as keystrokes), within a short limit.
void DiscardLeftoverInput();

bool MouseReadingWaiting();
// Takes the oldest mouse reading; false when there is none.
bool TakeMouseReading(MouseReading& reading);
void DropMouseReadings();

// The reading that one decoded mouse press gives: a wheel step reads as the
// pointer 2 rows above or 3 rows below where it was put, a left or right
// press as that button held, each for one read.
MouseReading MouseReadingOf(MouseAction action);
