// The start-up check (terminal_check.h) on the real terminal: its bytes on
// the still empty alternate screen, the cursor positions read back within
// one time limit; what the answers prove goes into the session's capability
// record before the first frame, which clears the screen.
#include <string>
#include <vector>

#include "platform/posix/posix_input.h"
#include "platform/posix/posix_screen.h"
#include "platform/posix/posix_terminal.h"
#include "platform/terminal/terminal_check.h"

namespace {

constexpr int AnswersWithinMs = 250;  // all of them: one round trip

}  // namespace

void CheckWhatTheTerminalShows(TerminalSession& session, InputState& input) {
  TerminalCapabilities& caps = session.Caps;
  TerminalCheck check = TerminalCheckOf(caps, session.Columns, session.Rows);
  std::vector<CursorPosition> answers = AskCursorPositions(
      session, input, check.Bytes, static_cast<int>(check.Expected.size()), AnswersWithinMs);
  // What the check wrote stays until the first frame, which clears the
  // screen as it starts.
  session.RepaintAll = true;
  session.Shown.Attribute = -1;
  session.Shown.CursorCol = 0;
  session.Shown.CursorRow = 0;
  session.Shown.LookKnown = !caps.HideCursor.empty();  // the check hid the cursor
  session.Shown.Look = CursorLook::Hidden;
  TakeCheckAnswers(check, answers, caps);
}
