/*
 * Merges keystrokes and mouse driver reports into one stream of KeyCodes. With a mouse,
 * ReadKeyCode centres the pointer and then polls the mouse ahead of the keyboard until one of them
 * yields something. Motion away from the centre and single button presses become mouse codes, and
 * keystrokes become their character or 128 + scan code.
 */
#include "screen/keyboard.h"

#include "platform/platform.h"

bool MousePresent = false;
int16_t MouseSensitivity = 0;

namespace {

// One pass of the mouse rules: a button code, replaced by the first motion
// that passes its threshold. True when a code was made.
bool MouseCode(KeyCode& code) {
  uint8_t buttons;
  int col, row;
  ReadMouse(buttons, col, row);
  bool event = false;
  // Both buttons at once (3) match neither case and give no button code.
  if (buttons == 1) {
    code = MouseLeftButton;
    event = true;
  } else if (buttons == 2) {
    code = MouseRightButton;
    event = true;
  }
  // SetMousePos(40, 13) writes 319 and 103, and the division by 8 reads these back as column 39
  // and row 12. A code therefore needs row 11 or less, or row 15 or more. Vertical motion is
  // checked before horizontal motion.
  if (row - 13 > 1) {
    code = MouseDown;
    event = true;
  } else if (13 - row > 1) {
    code = MouseUp;
    event = true;
  } else if (col - 40 > MouseSensitivity) {
    code = MouseRight;
    event = true;
  } else if (40 - col > MouseSensitivity) {
    code = MouseLeft;
    event = true;
  }
  return event;
}

KeyCode KeyFromKeyboard() {
  for (;;) {
    uint8_t character, scan;
    TakeKey(character, scan);
    if (character != 0) return character;
    // An extended key with a scan code of 128 or more gives no code, and the loop takes the next
    // keystroke.
    if (scan < 128) return static_cast<KeyCode>(128 + scan);
  }
}

void DropMouseReports() {
  while (MouseReportPending()) {
    uint8_t buttons;
    int x, y;
    ReadMouseDriver(buttons, x, y);
  }
}

}  // namespace

void StartInput() {
  MousePresent = ResetMouse();
  if (MousePresent) MouseSensitivity = 1;
}

KeyCode ReadKeyCode() {
  if (!MousePresent) return KeyFromKeyboard();
  SetMousePos(40, 13);
  KeyCode code = 0;
  bool event = false;
  for (;;) {
    event = MouseCode(code);
    // The mouse is checked first, so a motion or button wins and a waiting key stays buffered for
    // the next call.
    if (event || KeyWaiting()) break;
    WaitForInput(-1);  // sleeps until the terminal has something
  }
  if (!event) return KeyFromKeyboard();
  // Only a button code gets the pause; a motion that replaced a button code does not.
  if (code == MouseRightButton || code == MouseLeftButton) Delay(150);
  return code;
}

void FlushKeyboard() { FlushKeyboardBuffer(); }

bool ResetMouse() { return ResetMouseDriver(); }

void ReadMouse(uint8_t& buttons, int& col, int& row) {
  int x, y;
  ReadMouseDriver(buttons, x, y);
  col = static_cast<int>(static_cast<unsigned>(x) / 8);
  row = static_cast<int>(static_cast<unsigned>(y) / 8);
}

void SetMousePos(int col, int row) { SetMouseDriverPosition(col * 8 - 1, row * 8 - 1); }

bool WaitForKey(int timeoutMs) {
  for (;;) {
    if (KeyWaiting()) return true;
    if (!WaitForInput(timeoutMs)) return false;
    if (KeyWaiting()) return true;
    DropMouseReports();
    // An unlimited wait goes round again after dropping the reports, while a limited wait ends
    // with no key.
    if (timeoutMs >= 0) return false;
  }
}
