/*
 * Reads the terminal's bytes through a key decoder into a queue of keys and a queue of mouse
 * readings, and moves the keys into the type-ahead buffer as it has room. TakeInTerminalInput
 * handles pending signals first, then reads everything available without blocking, then settles a
 * lone ESC once the quiet time has passed, and last fills the buffer. Every wait is a poll on
 * standard input and the signal pipe, and its timeout is cut short whenever a pending ESC falls
 * due.
 */
#include "platform/posix_input.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "platform/posix_terminal.h"
#include "platform/type_ahead.h"

namespace {

int EscapeQuietMs = 40;                  // a lone ESC is Esc after this much quiet (ESCDELAY)
constexpr size_t MostMouseReadings = 64; // a long wheel spin is not replayed for ever
constexpr int LeftoverQuietMs = 150;     // after a child: this much quiet ends the discarding
constexpr int LeftoverLimitMs = 2000;    // ... or this much time

KeyDecoder Decoder;
std::deque<std::pair<uint8_t, uint8_t>> WaitingKeys;  // no room in the buffer yet
std::deque<MouseReading> Readings;
int64_t LastByteAt = 0;  // monotonic milliseconds of the last byte read

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void TakeDecoded(const std::vector<TerminalInput>& decoded) {
  for (const TerminalInput& input : decoded) {
    // A repaint key outside the full-screen view falls through and is queued as an ordinary key.
    if (IsRepaintKey(input) && Session.View == ScreenView::FullScreen) {
      Session.RepaintAll = true;  // Ctrl-L at a full-screen wait: drawn again, not a keystroke
    } else if (input.What == TerminalInput::Kind::Key) {
      WaitingKeys.emplace_back(input.Character, input.ScanCode);
    } else if (input.What == TerminalInput::Kind::Mouse && Session.MouseReporting &&
               Readings.size() < MostMouseReadings) {  // unasked reports would never be read
      Readings.push_back(MouseReadingOf(input.Mouse));
    }
  }
}

void Decode(std::string_view bytes) {
  std::vector<TerminalInput> decoded;
  DecodeKeyBytes(Decoder, bytes, decoded);
  TakeDecoded(decoded);
  // The ESC quiet time is measured from the last chunk read, not from when the ESC itself arrived.
  LastByteAt = NowMs();
}

// Reads what the terminal has sent so far. A hang-up ends the program.
void ReadWhatIsThere() {
  for (;;) {
    pollfd terminal = {STDIN_FILENO, POLLIN, 0};
    // A zero timeout makes this loop drain what is already there and never block.
    if (poll(&terminal, 1, 0) <= 0) return;
    char buffer[4096];
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
      Decode(std::string_view(buffer, static_cast<size_t>(got)));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      // A read of 0 bytes or a hard error means the terminal has gone; EAGAIN and EINTR only end
      // this round of reading.
      EndWithTerminalRestored(129);  // end of input: the terminal hung up
    } else {
      return;
    }
  }
}

int EscapeDueInMs() {
  // -1 means no deadline. For example, a last byte at 1000 ms with a 40 ms delay, read at 1025 ms,
  // gives 15; once past the delay, it gives 0.
  if (Decoder.Pending.empty()) return -1;
  int64_t due = LastByteAt + EscapeQuietMs - NowMs();
  return due < 0 ? 0 : static_cast<int>(due);
}

void FinishEscapeWhenDue() {
  // Only a pending sequence whose quiet time has fully passed is finished; while bytes keep
  // arriving, it stays pending.
  if (EscapeDueInMs() != 0) return;
  std::vector<TerminalInput> decoded;
  FinishKeyBytes(Decoder, decoded);
  TakeDecoded(decoded);
}

void MoveKeysIntoBuffer() {
  // Stops at the first key the buffer refuses, so the keys keep their order and the rest wait for
  // the next call.
  while (!WaitingKeys.empty() && TypeAheadPut(WaitingKeys.front().first, WaitingKeys.front().second))
    WaitingKeys.pop_front();
}

int EarlierOf(int first, int second) {
  // A negative value means no limit: (-1, 15) gives 15 and (100, -1) gives 100, and with both -1
  // the poll waits with no limit.
  if (first < 0) return second;
  if (second < 0) return first;
  return first < second ? first : second;
}

}  // namespace

void StartTerminalInput(const TerminalCapabilities& caps) {
  Decoder.ExtraKeys = caps.KeyStrings;
  EscapeQuietMs = LoneEscapeDelayMs(std::getenv("ESCDELAY"));
}

void TakeInTerminalInput() {
  HandlePendingSignals();
  ReadWhatIsThere();
  FinishEscapeWhenDue();
  MoveKeysIntoBuffer();
}

void SleepUntilTerminalInput(int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalPipe(), POLLIN, 0}};
  // Only wakes up; the bytes and signals that ended the wait are taken in by the next
  // TakeInTerminalInput.
  poll(fds, 2, EarlierOf(timeoutMs, EscapeDueInMs()));
}

void SleepFor(int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  // Watches only the signal pipe, so terminal input waits unread; signals are acted on at each
  // wake, and the sleep then resumes for the time left.
  for (int64_t left = timeoutMs; left > 0; left = deadline - NowMs()) {
    pollfd signals = {SignalPipe(), POLLIN, 0};
    poll(&signals, 1, static_cast<int>(left));
    HandlePendingSignals();
  }
}

void FlushTerminalInput() {
  tcflush(STDIN_FILENO, TCIFLUSH);
  ResetKeyDecoder(Decoder);
  WaitingKeys.clear();
  Readings.clear();
  ResetTypeAhead();
}

void DiscardLeftoverInput() {
  int64_t limit = NowMs() + LeftoverLimitMs;
  for (int64_t left = LeftoverLimitMs; left > 0; left = limit - NowMs()) {
    pollfd terminal = {STDIN_FILENO, POLLIN, 0};
    // Each wait is at most 150 ms or the time left before the 2 s limit, whichever is less; a wait
    // with no bytes ends the discarding early.
    if (poll(&terminal, 1, static_cast<int>(left < LeftoverQuietMs ? left : LeftoverQuietMs)) == 0) break;
    char buffer[4096];
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) EndWithTerminalRestored(129);
  }
  // Also drops whatever was decoded or queued before, so no keystroke from before the child
  // survives.
  FlushTerminalInput();
}

bool MouseReadingWaiting() { return !Readings.empty(); }

bool TakeMouseReading(MouseReading& reading) {
  if (Readings.empty()) return false;
  reading = Readings.front();
  Readings.pop_front();
  return true;
}

void DropMouseReadings() { Readings.clear(); }

MouseReading MouseReadingOf(MouseAction action) {
  switch (action) {
    case MouseAction::LeftPress: return {1, 0};
    case MouseAction::RightPress: return {2, 0};
    case MouseAction::WheelUp: return {0, -2};
    case MouseAction::WheelDown: return {0, 3};
  }
  // Reached only for a value outside the listed actions.
  return {0, 0};
}
