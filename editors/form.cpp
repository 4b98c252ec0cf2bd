/*
 * Runs the masked form editor over the global Form: BeginForm allocates blank fields, AddField
 * ties each one to a caller's string and a template, EditForm reads keys until End, Esc or the
 * right button, and EndForm releases everything. Each key goes through FormKey, which clicks,
 * hands the key to ActOnKey for a move, an edit or a field change, and then redraws the current
 * field highlighted and puts the hardware cursor back. Edits go straight into the caller's length
 * byte and characters, so nothing is copied back when editing stops. Each field keeps its own
 * cursor, while insert mode is shared by the form and is switched off whenever the field changes.
 */
#include "editors/form.h"

#include <algorithm>

#include "editors/click.h"
#include "look/colours.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/windows.h"

FormState Form;

namespace {

// AddField refuses any longer template, so CountInputPositions never counts past 80 and its
// uint8_t result holds the count.
constexpr size_t TemplateCapacity = 80;

bool IsInputPosition(char templateCharacter) {
  return templateCharacter == TemplateUpper || templateCharacter == TemplateAsTyped ||
         templateCharacter == TemplateYesNo;
}

uint8_t CountInputPositions(std::string_view fieldTemplate) {
  return static_cast<uint8_t>(std::count_if(fieldTemplate.begin(), fieldTemplate.end(), IsInputPosition));
}

bool HasLiteral(std::string_view fieldTemplate) {
  // A template with any literal, such as "**-**", makes Delete put a blank back instead of closing
  // the gap, so the characters after the cursor stay under their own positions.
  return CountInputPositions(fieldTemplate) != fieldTemplate.size();
}

char UpperCase(char character) {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

// Removes the character at number (1-based); the rest moves one place left.
// The byte that was last keeps its old value past the new length.
void DeleteCharacter(FormTarget& target, uint8_t number) {
  uint8_t length = *target.Length;
  if (number < 1 || number > length) return;
  std::copy(target.Chars + number, target.Chars + length, target.Chars + number - 1);
  *target.Length = static_cast<uint8_t>(length - 1);
}

// Puts character in at number (1-based; past the end it is appended). A
// target at its capacity drops its last character, as an assignment would.
void InsertCharacter(FormTarget& target, uint8_t number, char character) {
  uint8_t length = *target.Length;
  if (number > length + 1) number = static_cast<uint8_t>(length + 1);
  if (number < 1 || number > target.Capacity) return;
  // At capacity newLength equals the old length, so the shift stops one byte earlier and the last
  // character falls off: capacity 3, "abc", inserting x at 2 gives "axb".
  uint8_t newLength = std::min<uint8_t>(static_cast<uint8_t>(length + 1), target.Capacity);
  std::copy_backward(target.Chars + number - 1, target.Chars + newLength - 1, target.Chars + newLength);
  target.Chars[number - 1] = character;
  *target.Length = newLength;
}

bool FieldUsable(uint8_t number) {
  // A field made by BeginForm but never passed to AddField has InputCount 0, because make_unique
  // value-initialises it, so GoToField and EditForm treat it as missing.
  return number >= 1 && number <= Form.FieldCount && Form.FieldTable[number] &&
         Form.FieldTable[number]->InputCount > 0;
}

FormField& CurrentField() { return *Form.FieldTable[Form.CurrentField]; }

char TemplateCharacterAtCursor(const FormField& field) {
  // CursorColumn is a screen column, so subtracting the field's Column gives the index into the
  // template.
  return field.Template[field.CursorColumn - field.Column];
}

void DrawField(const FormField& field, bool highlighted) {
  std::string shown = MergeTemplate(field.Template, field.Target);
  if (highlighted)
    WriteAt(field.Column, field.Row, ColourTable[ColourHighlight], ColourTable[ColourHighlightBack], shown);
  else WriteAt(field.Column, field.Row, ColourTable[ColourStamp], 0, shown);
}

void PlaceCursor(const FormField& field) { SetCursorPos(field.CursorColumn, field.Row); }

void MoveRight(FormField& field) {
  // The cursor may stand one past the last character but no further, and never past the last input
  // position: with "***" and "abc" it stays on position 3; with ten positions and "abc" it goes on
  // to position 4 and stops there.
  if (field.CharacterNumber > *field.Target.Length || field.CharacterNumber >= field.InputCount) return;
  ++field.CharacterNumber;
  // The step repeats so literals are skipped; because CharacterNumber was below InputCount, a
  // later input position exists for the loop to stop on.
  do ++field.CursorColumn;
  while (!IsInputPosition(TemplateCharacterAtCursor(field)));
}

void MoveLeft(FormField& field) {
  if (field.CharacterNumber <= 1) return;
  --field.CharacterNumber;
  // Position 1 lies before the current one, so this loop also ends inside the template.
  do --field.CursorColumn;
  while (!IsInputPosition(TemplateCharacterAtCursor(field)));
}

void GoToField(uint8_t number) {
  if (!FieldUsable(number)) return;
  // The old field is drawn plain before CurrentField changes, because CurrentField() reads that
  // index.
  DrawField(CurrentField(), false);
  Form.CurrentField = number;
  // Insert mode belongs to the form, not to a field, so every field change goes back to
  // overwriting with the normal cursor.
  if (Form.InsertMode) {
    Form.InsertMode = false;
    CursorNormal();
  }
  DrawField(CurrentField(), true);
  PlaceCursor(CurrentField());
}

void TypeCharacter(FormField& field, char typed) {
  char position = TemplateCharacterAtCursor(field);
  // Upper-casing comes before the check, so y and n pass the yes/no test and are stored as Y and
  // N.
  if (position == TemplateUpper || position == TemplateYesNo) typed = UpperCase(typed);
  bool accepted = position == TemplateUpper || position == TemplateAsTyped ||
                  (position == TemplateYesNo && (typed == 'Y' || typed == 'N'));
  if (!accepted) {
    ErrorClick();
    return;
  }
  // In insert mode, a field whose length already equals its input positions takes nothing. In
  // overwrite mode the character under the cursor is removed first, so the insert below replaces
  // it; past the end, DeleteCharacter does nothing and the insert appends.
  if (Form.InsertMode) {
    if (*field.Target.Length >= field.InputCount) return;
  } else {
    DeleteCharacter(field.Target, field.CharacterNumber);
  }
  InsertCharacter(field.Target, field.CharacterNumber, typed);
  // On the last input position MoveRight stays put, so further typing keeps replacing that
  // character: typing "abcde" into "***" gives "abe".
  MoveRight(field);
}

void DeleteAtCursor(FormField& field) {
  DeleteCharacter(field.Target, field.CharacterNumber);
  // Example: "**-**" with "abcd" and the cursor on b. The delete gives "acd" and the blank makes
  // "a cd", so c and d stay after the literal. On the position just past the end nothing is
  // deleted and a blank is appended.
  if (HasLiteral(field.Template)) InsertCharacter(field.Target, field.CharacterNumber, ' ');
}

void Backspace(FormField& field) {
  if (field.CharacterNumber <= 1) return;
  // Moving first makes CharacterNumber name the character left of the cursor, which is then
  // deleted; no blank is put back, even when the template has literals.
  MoveLeft(field);
  DeleteCharacter(field.Target, field.CharacterNumber);
}

void EraseField(FormField& field) {
  *field.Target.Length = 0;
  field.CursorColumn = field.FirstColumn;
  field.CharacterNumber = 1;
}

void ToggleInsertMode() {
  Form.InsertMode = !Form.InsertMode;
  if (Form.InsertMode) CursorInsert();
  else CursorNormal();
}

void ActOnKey(KeyCode key, int16_t& abort) {
  FormField& field = CurrentField();
  switch (key) {
    case KeyUp:
    case MouseUp: GoToField(field.Previous); break;
    case KeyDown:
    case MouseDown:
    case KeyEnter:
    case MouseLeftButton: GoToField(field.Next); break;
    case KeyEscape:
    case MouseRightButton:
      Form.Done = true;
      abort = 1;
      break;
    case KeyEnd:
      Form.Done = true;
      abort = 0;
      break;
    case KeyBackspace: Backspace(field); break;
    case KeyDelete: DeleteAtCursor(field); break;
    case KeyLeft:
    case MouseLeft: MoveLeft(field); break;
    case KeyRight:
    case MouseRight: MoveRight(field); break;
    case KeyAltE: EraseField(field); break;
    case KeyInsert: ToggleInsertMode(); break;
    default:
      // Printable ASCII is typed; KeyBeyondAscii gets the error click; any other key, such as Home
      // or F1, gets only the click FormKey already gave it.
      if (key >= 32 && key <= 126) TypeCharacter(field, static_cast<char>(key));
      if (key == KeyBeyondAscii) ErrorClick();
      break;
  }
}

void FormKey(int16_t& abort) {
  KeyCode key = ReadKeyCode();
  // Every key clicks before it is acted on, and a refused character adds ErrorClick on top.
  Click();
  ActOnKey(key, abort);
  // Redrawing after each key shows the edit. After a field change this draws the new current
  // field, which GoToField has already drawn once.
  DrawField(CurrentField(), true);
  PlaceCursor(CurrentField());
}

}  // namespace

std::string MergeTemplate(std::string_view fieldTemplate, const FormTarget& target) {
  std::string shown(fieldTemplate);
  size_t inputNumber = 0;
  for (char& cell : shown) {
    if (!IsInputPosition(cell)) continue;
    cell = inputNumber < *target.Length ? target.Chars[inputNumber] : ' ';
    ++inputNumber;
  }
  return shown;
}

void BeginForm(uint8_t count) {
  // FieldTable has entries 1 to 12 only, so a larger count is cut to 12.
  count = std::min<uint8_t>(count, MaxFormFields);
  // Every entry is released first, including any left from an earlier form. CurrentField, Drawn
  // and InsertMode are left as they are; EndForm resets them.
  for (auto& field : Form.FieldTable) field.reset();
  for (int number = 1; number <= count; ++number) {
    Form.FieldTable[number] = std::make_unique<FormField>();
    Form.FieldTable[number]->CharacterNumber = 1;
  }
  Form.FieldCount = count;
}

bool AddField(uint8_t number, uint8_t previous, uint8_t next, uint8_t column, uint8_t row, FormTarget target,
              std::string_view fieldTemplate) {
  auto inForm = [](uint8_t n) { return n >= 1 && n <= Form.FieldCount; };
  uint8_t inputCount = CountInputPositions(fieldTemplate);
  // A refused call changes nothing. The target must hold at least as many characters as there are
  // input positions, so every typed character has room.
  if (!inForm(number) || !inForm(previous) || !inForm(next) || inputCount == 0 ||
      fieldTemplate.size() > TemplateCapacity || inputCount > target.Capacity)
    return false;
  *target.Length = std::min(*target.Length, target.Capacity);  // a damaged length
  FormField& field = *Form.FieldTable[number];
  field.Previous = previous;
  field.Next = next;
  field.Column = column;
  field.Row = row;
  field.Target = target;
  field.InputCount = inputCount;
  field.Template = std::string(fieldTemplate);
  size_t firstInput =
      std::find_if(fieldTemplate.begin(), fieldTemplate.end(), IsInputPosition) - fieldTemplate.begin();
  // firstInput exists because inputCount is above 0: template "(!!-!!)" at column 10 gives 11.
  // CharacterNumber keeps the 1 that BeginForm set.
  field.CursorColumn = field.FirstColumn = static_cast<uint8_t>(column + firstInput);
  return true;
}

void EditForm(int16_t& abort) {
  // Set before the check, so a form whose current field is missing returns at once with abort 1.
  abort = 1;
  if (!FieldUsable(Form.CurrentField)) return;
  // Usable fields are drawn plain only on the first EditForm after EndForm; later calls on the
  // same form redraw only the current field.
  if (!Form.Drawn) {
    for (uint8_t number = 1; number <= Form.FieldCount; ++number)
      if (FieldUsable(number)) DrawField(*Form.FieldTable[number], false);
    Form.Drawn = true;
  }
  DrawField(CurrentField(), true);
  CursorNormal();
  PlaceCursor(CurrentField());
  Form.Done = false;
  while (!Form.Done) FormKey(abort);
}

void EndForm() {
  for (auto& field : Form.FieldTable) field.reset();
  Form.FieldCount = 0;
  Form.Drawn = false;
  Form.InsertMode = false;
  Form.CurrentField = 1;
}
