#include "editors/edit_line.h"

#include <algorithm>

#include "editors/click.h"
#include "screen/bounded_string.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

// State of one EditLine call.
struct LineState {
  uint8_t Column;    // screen column of the field's first character
  uint8_t Row;       // screen row of the field
  uint8_t Width;     // columns of the field
  size_t Capacity;   // the most characters the text holds
  std::string Text;  // working copy
  size_t Position;   // cursor position in the text, 1 to length + 1
  size_t Offset;     // characters of the text left of the field's first column
  bool Insert;       // insert mode when set, overwrite when clear
  bool Done;         // Enter or Esc pressed
};

// Moves the window so that the cursor is in it and, where the text allows,
// the field is full. True when the window moved.
bool FollowCursor(LineState& line) {
  size_t before = line.Offset;
  size_t room = line.Text.size() + 1 > line.Width ? line.Text.size() + 1 - line.Width : 0;
  line.Offset = std::min(line.Offset, room);
  if (line.Position - 1 < line.Offset) line.Offset = line.Position - 1;
  if (line.Position - 1 >= line.Offset + line.Width) line.Offset = line.Position - line.Width;
  return line.Offset != before;
}

void SetCursor(const LineState& line) {
  SetCursorPos(static_cast<int>(line.Column + line.Position - 1 - line.Offset), line.Row);
}

// The window onto the text padded with "_" to the width, light grey on
// black, then the cursor.
void ShowField(LineState& line) {
  FollowCursor(line);
  std::string shown = line.Text.substr(std::min(line.Offset, line.Text.size()), line.Width);
  shown.append(line.Width - shown.size(), '_');
  WriteAt(line.Column, line.Row, 7, 0, shown);
  SetCursor(line);
}

// After a move that does not change the text: only the cursor moves, unless
// the window has to follow it.
void PlaceCursor(LineState& line) {
  if (FollowCursor(line)) ShowField(line);
  else SetCursor(line);
}

void ToggleInsert(LineState& line) {
  line.Insert = !line.Insert;
  if (line.Insert) CursorInsert();
  else CursorNormal();
}

void DeleteAtPosition(LineState& line) {
  if (line.Position <= line.Text.size()) line.Text.erase(line.Position - 1, 1);
}

// Overwrite mode replaces the character under the cursor; a character
// typed past the end, or in insert mode, needs room in the text.
void TypeCharacter(LineState& line, char typed) {
  bool replaces = !line.Insert && line.Position <= line.Text.size();
  if (!replaces && line.Text.size() >= line.Capacity) return;  // refused: the click was its answer
  if (replaces) line.Text[line.Position - 1] = typed;
  else line.Text.insert(line.Position - 1, 1, typed);
  ++line.Position;
  ShowField(line);
}

void ActOnKey(LineState& line, KeyCode key, std::string& callerText, int16_t& abort) {
  switch (key) {
    case KeyRight:
      if (line.Position <= line.Text.size()) ++line.Position;
      PlaceCursor(line);
      break;
    case KeyLeft:
      if (line.Position > 1) --line.Position;
      PlaceCursor(line);
      break;
    case KeyHome:
      line.Position = 1;
      PlaceCursor(line);
      break;
    case KeyEnd:
      line.Position = line.Text.size() + 1;
      PlaceCursor(line);
      break;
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
      callerText = line.Text;
      break;
    default:
      if (key >= 32 && key <= 126) TypeCharacter(line, static_cast<char>(key));
      if (key == KeyBeyondAscii) ErrorClick();
      break;
  }
}

}  // namespace

void EditLine(uint8_t column, uint8_t row, uint8_t width, size_t capacity, std::string& text,
              int16_t& abort) {
  abort = 0;
  LineState line{column, row, width, capacity, CutTo(text, capacity), 1, 0, false, false};
  ShowField(line);
  while (!line.Done) {
    KeyCode key = ReadKeyCode();
    Click();
    ActOnKey(line, key, text, abort);
  }
  CursorNormal();
}
