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

// The check whose answers are on their way; none once they are taken in.
TerminalCheck PendingCheck;
bool CheckPending = false;

}  // namespace

void StartTerminalCheck(TerminalSession& session, InputState& input) {
  PendingCheck = TerminalCheckOf(session.Caps, session.Columns, session.Rows);
  CheckPending = true;
  SendCursorPositionRequests(input, PendingCheck.Bytes, static_cast<int>(PendingCheck.Expected.size()),
                             AnswersWithinMs);
}

void FinishTerminalCheck(TerminalSession& session, InputState& input) {
  if (!CheckPending) return;
  CheckPending = false;
  TerminalCapabilities& caps = session.Caps;
  std::vector<CursorPosition> answers = AwaitCursorPositions(session, input);
  // What the check wrote stays until the first frame, which clears the
  // screen as it starts.
  session.RepaintAll = true;
  session.Shown.Attribute = -1;
  session.Shown.CursorCol = 0;
  session.Shown.CursorRow = 0;
  session.Shown.LookKnown = !caps.HideCursor.empty();  // the check hid the cursor
  session.Shown.Look = CursorLook::Hidden;
  TakeCheckAnswers(PendingCheck, answers, caps);
  PendingCheck = TerminalCheck();
}
