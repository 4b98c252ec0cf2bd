#include "platform/posix/posix_input.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "platform/posix/posix_terminal.h"
#include "platform/type_ahead.h"

namespace {

int EscapeQuietMs = 40;                  // a lone ESC is Esc after this much quiet (ESCDELAY)
constexpr size_t MostMouseReadings = 64; // a long wheel spin is not replayed for ever
constexpr int LeftoverQuietMs = 150;     // after a child: this much quiet ends the discarding
constexpr int LeftoverLimitMs = 2000;    // ... or this much time

// Without a wake-up in between, the terminal and the signal pipe are
// looked at again only after this long: a keystroke costs one poll, one
// read and the write of its screen, however often the program asks.
constexpr int LookAgainMs = 20;

KeyDecoder Decoder;
std::deque<std::pair<uint8_t, uint8_t>> WaitingKeys;  // no room in the buffer yet
std::deque<MouseReading> Readings;
int64_t LastByteAt = 0;  // monotonic milliseconds of the last byte read

// What the last sleep woke up to, until it is acted on.
struct WakeUp {
  bool Fresh = false;     // not acted on yet
  bool Terminal = false;  // the terminal has input (or hung up)
  bool Signals = false;   // the signal pipe holds signals
};
WakeUp LastWakeUp;
int64_t LastLookAt = -LookAgainMs;  // when the terminal was last looked at

// The answer to a cursor position request while one is awaited.
bool AwaitingPosition = false;
bool PositionArrived = false;
int PositionCol = 0;
int PositionRow = 0;

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void TakeDecoded(const std::vector<TerminalInput>& decoded) {
  for (const TerminalInput& input : decoded) {
    if (IsRepaintKey(input) && Session.View == ScreenView::FullScreen) {
      Session.RepaintAll = true;  // Ctrl-L at a full-screen wait: drawn again, not a keystroke
    } else if (input.What == TerminalInput::Kind::Key) {
      WaitingKeys.emplace_back(input.Character, input.ScanCode);
    } else if (input.What == TerminalInput::Kind::Mouse && Session.MouseReporting &&
               Readings.size() < MostMouseReadings) {  // unasked reports would never be read
      Readings.push_back(MouseReadingOf(input.Mouse));
    } else if (input.What == TerminalInput::Kind::CursorReport && AwaitingPosition) {
      PositionArrived = true;
      PositionCol = input.Col;
      PositionRow = input.Row;
    }
  }
}

void Decode(std::string_view bytes) {
  std::vector<TerminalInput> decoded;
  DecodeKeyBytes(Decoder, bytes, decoded);
  TakeDecoded(decoded);
  LastByteAt = NowMs();
}

// One read of what the terminal has sent, known to be there; true when it
// filled the buffer (more may wait). A hang-up ends the program.
bool ReadOnce() {
  char buffer[4096];
  ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
  if (got > 0) {
    Decode(std::string_view(buffer, static_cast<size_t>(got)));
    return static_cast<size_t>(got) == sizeof buffer;
  }
  if (got == 0 || (errno != EAGAIN && errno != EINTR)) EndWithTerminalRestored(129);  // hung up
  return false;
}

// Looks at the terminal and the signal pipe without waiting: one poll for
// both (none right after a wake-up, whose findings are used), then one
// read of each that has something.
void DrainTerminalAndSignals() {
  bool terminal = LastWakeUp.Terminal;
  bool signals = LastWakeUp.Signals;
  if (!LastWakeUp.Fresh) {
    if (NowMs() - LastLookAt < LookAgainMs) return;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalPipe(), POLLIN, 0}};
    if (poll(fds, 2, 0) <= 0) fds[0].revents = fds[1].revents = 0;
    terminal = fds[0].revents != 0;
    signals = fds[1].revents != 0;
  }
  LastWakeUp = WakeUp();
  LastLookAt = NowMs();
  if (signals) HandlePendingSignals();
  while (terminal && ReadOnce()) {
    pollfd more = {STDIN_FILENO, POLLIN, 0};
    terminal = poll(&more, 1, 0) > 0;
  }
}

int EscapeDueInMs() {
  if (Decoder.Pending.empty()) return -1;
  int64_t due = LastByteAt + EscapeQuietMs - NowMs();
  return due < 0 ? 0 : static_cast<int>(due);
}

void FinishEscapeWhenDue() {
  if (EscapeDueInMs() != 0) return;
  std::vector<TerminalInput> decoded;
  FinishKeyBytes(Decoder, decoded);
  TakeDecoded(decoded);
}

void MoveKeysIntoBuffer() {
  while (!WaitingKeys.empty() && TypeAheadPut(WaitingKeys.front().first, WaitingKeys.front().second))
    WaitingKeys.pop_front();
}

int EarlierOf(int first, int second) {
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
  DrainTerminalAndSignals();
  FinishEscapeWhenDue();
  MoveKeysIntoBuffer();
}

void SleepUntilTerminalInput(int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalPipe(), POLLIN, 0}};
  int ready = poll(fds, 2, EarlierOf(timeoutMs, EscapeDueInMs()));
  LastWakeUp.Fresh = true;
  LastWakeUp.Terminal = ready > 0 && fds[0].revents != 0;
  LastWakeUp.Signals = ready < 0 || (ready > 0 && fds[1].revents != 0);  // interrupted: by a signal
}

bool AskCursorPosition(const std::string& bytes, int timeoutMs, int& col, int& row) {
  AwaitingPosition = true;
  PositionArrived = false;
  WriteTerminal(bytes + "\x1b[6n");
  int64_t deadline = NowMs() + timeoutMs;
  for (int64_t left = timeoutMs; !PositionArrived && left > 0; left = deadline - NowMs()) {
    pollfd terminal = {STDIN_FILENO, POLLIN, 0};
    if (poll(&terminal, 1, static_cast<int>(left)) > 0) ReadOnce();
  }
  AwaitingPosition = false;
  col = PositionCol;
  row = PositionRow;
  return PositionArrived;
}

void SleepFor(int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  for (int64_t left = timeoutMs; left > 0; left = deadline - NowMs()) {
    pollfd signals = {SignalPipe(), POLLIN, 0};
    poll(&signals, 1, static_cast<int>(left));
    HandlePendingSignals();
  }
}

void FlushTerminalInput() {
  tcflush(STDIN_FILENO, TCIFLUSH);
  LastWakeUp = WakeUp();
  ResetKeyDecoder(Decoder);
  WaitingKeys.clear();
  Readings.clear();
  ResetTypeAhead();
}

void DiscardLeftoverInput() {
  int64_t limit = NowMs() + LeftoverLimitMs;
  for (int64_t left = LeftoverLimitMs; left > 0; left = limit - NowMs()) {
    pollfd terminal = {STDIN_FILENO, POLLIN, 0};
    if (poll(&terminal, 1, static_cast<int>(left < LeftoverQuietMs ? left : LeftoverQuietMs)) == 0) break;
    char buffer[4096];
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) EndWithTerminalRestored(129);
  }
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
  return {0, 0};
}
