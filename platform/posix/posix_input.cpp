#include "platform/posix/posix_input.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/type_ahead.h"

namespace {

constexpr size_t MostMouseReadings = 64;  // a long wheel spin is not replayed for ever
constexpr int LeftoverQuietMs = 150;      // after a child: this much quiet ends the discarding
constexpr int LeftoverLimitMs = 2000;     // ... or this much time
// The start-up check's answers that did not come in time may come this
// long after it, plus the time its bytes take at the line's speed.
constexpr int LateAnswersMs = 2000;
constexpr int MostLateAnswersMs = 8000;
constexpr int SplitAnswerQuietMs = 500;  // meanwhile the start of one waits this long for the rest
// What tells a far end to stop: eight CAN, then as many backspaces to
// erase them where they were shown.
constexpr const char* FarEndCancel = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b";

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void TakeDecoded(TerminalSession& session, InputState& state, const std::vector<TerminalInput>& decoded) {
  for (const TerminalInput& input : decoded) {
    if (IsRepaintKey(input) && session.View == ScreenView::FullScreen) {
      session.RepaintAll = true;  // Ctrl-L at a full-screen wait: drawn again, not a keystroke
    } else if (input.What == TerminalInput::Kind::Key) {
      state.WaitingKeys.emplace_back(input.Character, input.ScanCode);
    } else if (input.What == TerminalInput::Kind::Mouse && session.MouseReporting &&
               state.Readings.size() < MostMouseReadings) {  // unasked reports would never be read
      state.Readings.push_back(MouseReadingOf(input.Mouse));
    } else if (input.What == TerminalInput::Kind::CursorReport && state.Position.Awaited > 0) {
      --state.Position.Awaited;
      state.Position.Answers.push_back({input.Col, input.Row});
    } else if (input.What == TerminalInput::Kind::CursorReport && state.Position.Late > 0) {
      --state.Position.Late;  // late: dropped
    }
  }
}

// Whether bytes read after held ones go on with a cursor position answer
// (ESC [ row ; col R).
bool ContinuesAnswer(const std::string& held, char next) {
  if (held.size() == 1) return next == '[';
  return (next >= '0' && next <= '9') || next == ';' || next == 'R';
}

void Decode(TerminalSession& session, InputState& input, std::string_view bytes) {
  std::vector<TerminalInput> decoded;
  if (input.AnswerHeld && !bytes.empty() && !ContinuesAnswer(input.Decoder.Pending, bytes[0]))
    FinishKeyBytes(input.Decoder, decoded);  // no answer: the held bytes were keys, before these
  input.AnswerHeld = false;
  DecodeKeyBytes(input.Decoder, bytes, decoded);
  TakeDecoded(session, input, decoded);
  input.LastByteAt = NowMs();
}

// Whether a read that gave nothing met a hung-up terminal (end of input)
// rather than an input queue emptied since poll() saw bytes in it (a
// signal character typed meanwhile discards the queue).
bool HungUp(ssize_t got) {
  if (got < 0) return errno != EAGAIN && errno != EINTR;
  pollfd terminal = {STDIN_FILENO, POLLIN, 0};
  return poll(&terminal, 1, 0) > 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// What a far end sends as it starts or stops a transfer: a Zmodem header
// (ZPAD ZDLE), a cancel (CAN CAN), or the "rz" a sender types first.
bool FarEndTalks(std::string_view bytes) {
  return bytes.find("*\x18") != std::string_view::npos || bytes.find("\x18\x18") != std::string_view::npos ||
         bytes.rfind("rz\r", 0) == 0;
}

void DiscardUntilQuiet(TerminalSession& session);

// One read of what the terminal has sent, seen there by poll(); it does not
// wait when the bytes are gone. True when it filled the buffer (more may
// wait). A hang-up ends the program.
bool ReadOnce(TerminalSession& session, InputState& input) {
  char buffer[4096];
  ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
  if (got > 0 && input.AfterChild && FarEndTalks(std::string_view(buffer, static_cast<size_t>(got)))) {
    WriteTerminal(FarEndCancel);  // a far end started after its driver had gone
    session.LineCursorCol = 0;    // the backspaces moved the cursor: placed afresh
    session.Shown.CursorCol = 0;
    QuietenLine(session);
    DiscardUntilQuiet(session);
    EnterProgramModes(session);
    return false;
  }
  if (got > 0) {
    Decode(session, input, std::string_view(buffer, static_cast<size_t>(got)));
    return static_cast<size_t>(got) == sizeof buffer;
  }
  if (HungUp(got)) EndWithTerminalRestored(session, 129);
  return false;
}

// Looks at the terminal and the signal pipe without waiting: one poll for
// both (none right after a wake-up, whose findings are used), then one
// read of each that has something.
void DrainTerminalAndSignals(TerminalSession& session, InputState& input) {
  bool terminal = input.LastWakeUp.Terminal;
  bool signals = input.LastWakeUp.Signals;
  if (!input.LastWakeUp.Fresh) {
    if (NowMs() - input.LastLookAt < LookAgainMs) return;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalPipe(), POLLIN, 0}};
    if (poll(fds, 2, 0) <= 0) fds[0].revents = fds[1].revents = 0;
    terminal = fds[0].revents != 0;
    signals = fds[1].revents != 0;
  }
  input.LastWakeUp = WakeUp();
  input.LastLookAt = NowMs();
  if (signals) HandlePendingSignals(session);
  while (terminal && ReadOnce(session, input)) {
    pollfd more = {STDIN_FILENO, POLLIN, 0};
    terminal = poll(&more, 1, 0) > 0;
  }
}

// Whether answers of the start-up check may still come; forgets them when
// their time is over.
bool LateAnswersDue(CursorPositionRequest& request) {
  if (request.Late > 0 && NowMs() >= request.LateUntil) request.Late = 0;
  return request.Late > 0;
}

// Whether pending bytes may begin a cursor position answer: ESC, "[", digits and ";".
bool BeginsAnswer(const std::string& pending) {
  if (pending.empty() || pending[0] != '\x1b') return false;
  if (pending.size() == 1) return true;
  return pending[1] == '[' && pending.find_first_not_of("0123456789;", 2) == std::string::npos;
}

int EscapeDueInMs(InputState& input) {
  if (input.Decoder.Pending.empty()) return -1;
  int quiet = input.AnswerHeld ? SplitAnswerQuietMs : input.EscapeQuietMs;
  int64_t due = input.LastByteAt + quiet - NowMs();
  return due < 0 ? 0 : static_cast<int>(due);
}

void FinishEscapeWhenDue(TerminalSession& session, InputState& input) {
  if (EscapeDueInMs(input) != 0) return;
  if (!input.AnswerHeld && BeginsAnswer(input.Decoder.Pending) && LateAnswersDue(input.Position)) {
    input.AnswerHeld = true;  // the rest of a late answer may be on its way
    return;
  }
  input.AnswerHeld = false;
  std::vector<TerminalInput> decoded;
  FinishKeyBytes(input.Decoder, decoded);
  TakeDecoded(session, input, decoded);
}

void MoveKeysIntoBuffer(InputState& input) {
  std::deque<std::pair<uint8_t, uint8_t>>& waiting = input.WaitingKeys;
  while (!waiting.empty() && TypeAheadPut(waiting.front().first, waiting.front().second)) waiting.pop_front();
}

// How long answers may still come after the check: its bytes at the
// terminal's speed (a serial line at 9600 baud takes a second for 960),
// and the way back.
int LateAnswersWithinMs(size_t sentBytes) {
  termios settings;
  speed_t speed = tcgetattr(STDOUT_FILENO, &settings) == 0 ? cfgetospeed(&settings) : B0;
  struct {
    speed_t Code;
    int Baud;
  } const speeds[] = {{B300, 300},   {B1200, 1200},   {B2400, 2400},  {B4800, 4800},
                      {B9600, 9600}, {B19200, 19200}, {B38400, 38400}};
  int baud = 115200;
  for (const auto& known : speeds)
    if (known.Code == speed) baud = known.Baud;
  int64_t sending = static_cast<int64_t>(sentBytes) * 10 * 1000 / baud;
  return static_cast<int>(std::min<int64_t>(LateAnswersMs + 2 * sending, MostLateAnswersMs));
}

int EarlierOf(int first, int second) {
  if (first < 0) return second;
  if (second < 0) return first;
  return first < second ? first : second;
}

// Reads and drops what the terminal sends until it has been quiet for
// LeftoverQuietMs, LeftoverLimitMs at most; the line must be quiet (no
// signal characters, no echo). An ending signal is acted on at once.
void DiscardUntilQuiet(TerminalSession& session) {
  int64_t limit = NowMs() + LeftoverLimitMs;
  int signals = SignalPipe();  // other signals wait in it for the next look: not watched again
  for (int64_t left = LeftoverLimitMs; left > 0; left = limit - NowMs()) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
    int ready = poll(fds, 2, static_cast<int>(left < LeftoverQuietMs ? left : LeftoverQuietMs));
    if (ready == 0) break;
    HandleEndingSignals(session);
    if (fds[1].revents != 0) signals = -1;
    if (fds[0].revents == 0) continue;
    char buffer[4096];
    if (ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer); got <= 0 && HungUp(got))
      EndWithTerminalRestored(session, 129);
  }
}

}  // namespace

void StartTerminalInput(InputState& input, const TerminalCapabilities& caps) {
  input.Decoder.ExtraKeys = caps.KeyStrings;
  input.EscapeQuietMs = LoneEscapeDelayMs(std::getenv("ESCDELAY"));
}

void TakeInTerminalInput(TerminalSession& session, InputState& input) {
  DrainTerminalAndSignals(session, input);
  FinishEscapeWhenDue(session, input);
  MoveKeysIntoBuffer(input);
}

void SleepUntilTerminalInput(InputState& input, int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalPipe(), POLLIN, 0}};
  int ready = poll(fds, 2, EarlierOf(timeoutMs, EscapeDueInMs(input)));
  input.LastWakeUp.Fresh = true;
  input.LastWakeUp.Terminal = ready > 0 && fds[0].revents != 0;
  input.LastWakeUp.Signals = ready < 0 || (ready > 0 && fds[1].revents != 0);  // interrupted: by a signal
}

void SendCursorPositionRequests(InputState& input, const std::string& bytes, int requests, int timeoutMs) {
  CursorPositionRequest& request = input.Position;
  request.Awaited = requests;
  request.Answers.clear();
  request.AskedBytes = bytes.size();
  WriteTerminal(bytes);
  request.Deadline = NowMs() + timeoutMs;
}

std::vector<CursorPosition> AwaitCursorPositions(TerminalSession& session, InputState& input) {
  CursorPositionRequest& request = input.Position;
  // Ctrl-C while asking ends the program at once; a stop or a resize waits
  // until the answers are in (the signal pipe is no longer watched then).
  int signals = SignalPipe();
  for (int64_t left = request.Deadline - NowMs(); request.Awaited > 0 && left > 0;
       left = request.Deadline - NowMs()) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    HandleEndingSignals(session);
    if (fds[1].revents != 0) signals = -1;
    if (fds[0].revents != 0) ReadOnce(session, input);
  }
  request.Late = request.Awaited;
  request.Awaited = 0;
  request.LateUntil = NowMs() + LateAnswersWithinMs(request.AskedBytes);
  return std::move(request.Answers);
}

void SleepFor(TerminalSession& session, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  for (int64_t left = timeoutMs; left > 0; left = deadline - NowMs()) {
    pollfd signals = {SignalPipe(), POLLIN, 0};
    poll(&signals, 1, static_cast<int>(left));
    HandlePendingSignals(session);
  }
}

void FlushTerminalInput(InputState& input) {
  tcflush(STDIN_FILENO, TCIFLUSH);
  input.LastWakeUp = WakeUp();
  ResetKeyDecoder(input.Decoder);
  input.AnswerHeld = false;
  input.WaitingKeys.clear();
  input.Readings.clear();
  ResetTypeAhead();
}

void AwaitLateAnswers(TerminalSession& session, InputState& input) {
  int signals = SignalPipe();  // other signals wait in it for the next look: not watched again
  while (LateAnswersDue(input.Position)) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
    int left = static_cast<int>(input.Position.LateUntil - NowMs());
    if (poll(fds, 2, left < 0 ? 0 : left) <= 0) continue;
    HandleEndingSignals(session);
    if (fds[1].revents != 0) signals = -1;
    if (fds[0].revents != 0) ReadOnce(session, input);
  }
  input.Position.Late = 0;
}

void DiscardLeftoverInput(TerminalSession& session, InputState& input) {
  DiscardUntilQuiet(session);
  FlushTerminalInput(input);
  input.AfterChild = true;
}

bool MouseReadingWaiting(const InputState& input) { return !input.Readings.empty(); }

bool TakeMouseReading(InputState& input, MouseReading& reading) {
  if (input.Readings.empty()) return false;
  reading = input.Readings.front();
  input.Readings.pop_front();
  return true;
}

void DropMouseReadings(InputState& input) { input.Readings.clear(); }

MouseReading MouseReadingOf(MouseAction action) {
  switch (action) {
    case MouseAction::LeftPress: return {1, 0};
    case MouseAction::RightPress: return {2, 0};
    case MouseAction::WheelUp: return {0, -2};
    case MouseAction::WheelDown: return {0, 3};
  }
  return {0, 0};
}
