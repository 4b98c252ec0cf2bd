// The masked form editor: up to 12 one-line fields, each editing a string of
// the caller's in place through a template of input positions and literals.
// The caller draws the window and the labels; the editor draws the fields.
// One form exists at a time: BeginForm, AddField for each field, EditForm,
// EndForm.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "screen/bounded_string.h"

// Template characters: the input positions and what they store.
constexpr char TemplateUpper = '!';    // printable, stored upper-cased
constexpr char TemplateAsTyped = '*';  // printable, stored as typed
constexpr char TemplateYesNo = '%';    // Y, N, y or n, stored as Y or N

constexpr int MaxFormFields = 12;

// A caller's BoundedString seen through its length byte and characters.
struct FormTarget {
  uint8_t* Length;   // the length byte
  char* Chars;       // the characters; bytes past the length are kept
  uint8_t Capacity;  // how many characters it holds
};

template <int Capacity>
FormTarget TargetOf(BoundedString<Capacity>& text) {
  return {&text.Length, text.Chars, static_cast<uint8_t>(Capacity)};
}

struct FormField {
  uint8_t Previous;         // field that Up goes to
  uint8_t Next;             // field that Down and Enter go to
  uint8_t Column;           // screen column of the first template character
  uint8_t Row;              // screen row
  FormTarget Target;        // the string edited in place
  uint8_t InputCount;       // number of input positions in the template
  std::string Template;     // at most 80 characters
  uint8_t CursorColumn;     // screen column of the cursor; an input position
  uint8_t FirstColumn;      // screen column of the first input position
  uint8_t CharacterNumber;  // target character under the cursor, 1-based
};

// The one form: fields 1 to FieldCount of FieldTable.
struct FormState {
  std::unique_ptr<FormField> FieldTable[MaxFormFields + 1];  // entry 0 unused
  uint8_t FieldCount = 0;
  uint8_t CurrentField = 1;  // EndForm sets it back to 1; BeginForm keeps it
  bool Drawn = false;        // all fields drawn since the last EndForm
  bool InsertMode = false;   // typing inserts instead of overwriting
  bool Done = false;         // End, Esc or the right button pressed
};
extern FormState Form;

// The displayed text of a field: literals as they are, the k-th input
// position the k-th target character or a blank. As long as the template.
std::string MergeTemplate(std::string_view fieldTemplate, const FormTarget& target);

// Obtains count empty fields (at most 12; any fields still held are released).
void BeginForm(uint8_t count);
// Fills field number; its cursor starts on the first input position. A call
// that breaks the form's rules (number, previous or next outside the form, a
// template without input positions or longer than 80, more input positions
// than the target holds) is refused and returns false.
bool AddField(uint8_t number, uint8_t previous, uint8_t next, uint8_t column, uint8_t row, FormTarget target,
              std::string_view fieldTemplate);
template <int Capacity>
bool AddField(uint8_t number, uint8_t previous, uint8_t next, uint8_t column, uint8_t row,
              BoundedString<Capacity>& target, std::string_view fieldTemplate) {
  return AddField(number, previous, next, column, row, TargetOf(target), fieldTemplate);
}
// Lets the user edit until End (abort 0) or Esc or the right button (abort 1).
// The targets hold what was typed either way.
void EditForm(int16_t& abort);
// Releases the fields; back to overwrite mode on field 1. The cursor shape
// is left as it is.
void EndForm();
