#include "editors/edit_line.h"

#include "editors/click.h"
#include "screen/bounded_string.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

constexpr size_t TextCapacity = 80;

// State of one EditLine call.
struct LineState {
  uint8_t Column;     // screen column of the field's first character
  uint8_t Row;        // screen row of the field
  uint8_t Width;      // the most characters typing can produce
  std::string Text;   // working copy, at most 80 characters
  uint8_t Position;   // cursor position in the text, 1 to Width
  bool Insert;        // insert mode when set, overwrite when clear
  bool Done;          // Enter or Esc pressed
};

void PlaceCursor(const LineState& line) { SetCursorPos(line.Column + line.Position - 1, line.Row); }

// The text padded with "_" to the width, light grey on black, then the cursor.
void ShowField(const LineState& line) {
  std::string shown = line.Text;
  if (shown.size() < line.Width) shown.append(line.Width - shown.size(), '_');
  WriteAt(line.Column, line.Row, 7, 0, shown);
  PlaceCursor(line);
}

void MoveRight(LineState& line) {
  if (line.Position < line.Width && line.Position <= line.Text.size()) ++line.Position;
  PlaceCursor(line);
}

void MoveToEnd(LineState& line) {
  if (line.Position < line.Width)
    line.Position = line.Text.size() < line.Width ? static_cast<uint8_t>(line.Text.size() + 1) : line.Width;
  PlaceCursor(line);
}

void ToggleInsert(LineState& line) {
  line.Insert = !line.Insert;
  if (line.Insert) CursorInsert();
  else CursorNormal();
}

void DeleteAtPosition(LineState& line) {
  if (line.Position <= line.Text.size()) line.Text.erase(line.Position - 1, 1);
}

void TypeCharacter(LineState& line, char typed) {
  bool stored = false;
  if (!line.Insert) {
    DeleteAtPosition(line);
    stored = true;
  } else if (line.Text.size() < line.Width) {
    stored = true;
  }
  if (stored) {
    line.Text.insert(line.Position - 1, 1, typed);
    line.Text = CutTo(line.Text, TextCapacity);
    if (line.Position < line.Width) ++line.Position;
  }
  ShowField(line);
}

void ActOnKey(LineState& line, KeyCode key, std::string& callerText, int16_t& abort) {
  switch (key) {
    case KeyRight: MoveRight(line); break;
    case KeyLeft:
      if (line.Position > 1) --line.Position;
      PlaceCursor(line);
      break;
    case KeyHome:
      line.Position = 1;
      PlaceCursor(line);
      break;
    case KeyEnd: MoveToEnd(line); break;
    case KeyInsert: ToggleInsert(line); break;
    case KeyDelete:
      DeleteAtPosition(line);
      ShowField(line);
      break;
    case KeyBackspace:
      if (line.Position > 1) {
        --line.Position;
        DeleteAtPosition(line);
        ShowField(line);
      }
      break;
    case KeyEscape:
      line.Done = true;
      abort = 1;
      break;
    case KeyEnter:
      line.Done = true;
      callerText = CutTo(line.Text, TextCapacity);
      break;
    default:
      if (key >= 32 && key <= 126) TypeCharacter(line, static_cast<char>(key));
      break;
  }
}

}  // namespace

void EditLine(uint8_t column, uint8_t row, uint8_t width, std::string& text, int16_t& abort) {
  abort = 0;
  LineState line{column, row, width, CutTo(text, TextCapacity), 1, false, false};
  ShowField(line);
  while (!line.Done) {
    KeyCode key = ReadKeyCode();
    Click();
    ActOnKey(line, key, text, abort);
  }
  CursorNormal();
}
