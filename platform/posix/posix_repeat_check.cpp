// The start-up check of the repeat: the desktop's glyph and a repeat of it
// on the still empty alternate screen, then the cursor position read back.
// A terminal that knows the repeat and shows the glyph as one cell answers
// the column after the run; one that ignores the repeat, counts the glyph
// wider or does not answer at all leaves repeats off.
#include <string>

#include "platform/terminal/ascii_glyphs.h"
#include "platform/terminal/code_page_437.h"
#include "platform/posix/posix_input.h"
#include "platform/posix/posix_screen.h"
#include "platform/posix/posix_terminal.h"

namespace {

constexpr uint8_t DesktopCharacter = 176;  // the light shade the desktop is filled with
constexpr int CheckRow = 2;                // never row 1: an answer there reads like Shift-F3
constexpr int CheckRepeats = 9;
constexpr int AnswerWithinMs = 250;

}  // namespace

void CheckThatRepeatsWork(TerminalSession& session, InputState& input) {
  TerminalCapabilities& caps = session.Caps;
  if (!caps.RepeatLast.Present) return;
  // The desktop's glyph as the refresher sends it: UTF-8, or in another
  // locale one byte, in the alternate character set where the terminal has it.
  std::string bytes = caps.HideCursor + caps.MoveTo[CheckRow - 1][0];
  std::string afterRepeat;
  if (caps.Utf8) {
    bytes += Cp437Glyph(DesktopCharacter);
  } else {
    AsciiGlyph glyph = AsciiGlyphOf(caps, DesktopCharacter);
    if (glyph.Alternate) {
      bytes += caps.EnableAlternateCharset + caps.EnterAlternateCharset;
      afterRepeat = caps.LeaveAlternateCharset;
    }
    bytes += glyph.Byte;
  }
  bytes += caps.RepeatLast.With(CheckRepeats) + afterRepeat;
  int col = 0, row = 0;
  bool answered = AskCursorPosition(session, input, bytes, AnswerWithinMs, col, row);
  WriteTerminal(caps.ResetAttributes + caps.Clear);
  session.Shown.CursorCol = 0;
  session.Shown.CursorRow = 0;
  session.Shown.LookKnown = false;
  if (!answered || row != CheckRow || col != CheckRepeats + 2) caps.RepeatLast = NumberedCapability();
}
