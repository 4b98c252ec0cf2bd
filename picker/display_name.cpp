#include "picker/display_name.h"

#include "platform/platform.h"

void CellLine::Append(const ShownCharacter& character) {
  if (character.Text.empty() || character.Text.size() > CellTextCapacity) {
    Characters.append(character.Columns, static_cast<char>(character.Code));
    Texts.resize(Characters.size());
    return;
  }
  CellText text;
  text.Kind = character.Columns == 2 ? CellKind::WideLeft : CellKind::Narrow;
  text.Length = static_cast<uint8_t>(character.Text.size());
  character.Text.copy(text.Bytes, character.Text.size());
  Characters += static_cast<char>(character.Code);
  Texts.push_back(text);
  if (character.Columns != 2) return;
  Characters += static_cast<char>(character.Code);
  CellText secondHalf;
  secondHalf.Kind = CellKind::WideRight;
  Texts.push_back(secondHalf);
}

void CellLine::Append(std::string_view codePage437) {
  Characters += codePage437;
  Texts.resize(Characters.size());
}

void CellLine::Append(const CellLine& line) {
  Characters += line.Characters;
  Texts.insert(Texts.end(), line.Texts.begin(), line.Texts.end());
}

bool CellLine::AllPlain() const {
  for (const CellText& text : Texts)
    if (text.Kind != CellKind::Plain) return false;
  return true;
}

std::vector<ShownCharacter> ShownName(std::string_view realName) {
  return ShownCharactersOf(realName, NamesInOwnScript());
}

namespace {

size_t ColumnsOf(const std::vector<ShownCharacter>& characters, size_t first, size_t last) {
  size_t columns = 0;
  for (size_t i = first; i < last; ++i) columns += characters[i].Columns;
  return columns;
}

bool IsDot(const ShownCharacter& character) { return character.Code == '.' && character.Text.empty(); }

// The index of the first dot; the size when there is none.
size_t FirstDot(const std::vector<ShownCharacter>& name) {
  size_t dot = 0;
  while (dot < name.size() && !IsDot(name[dot])) ++dot;
  return dot;
}

std::vector<ShownCharacter> PlainCharacters(std::string_view codePage437) {
  std::vector<ShownCharacter> characters;
  for (char c : codePage437) characters.push_back({static_cast<uint8_t>(c), 1, {}});
  return characters;
}

}  // namespace

bool FitsShortShape(const std::vector<ShownCharacter>& name) {
  size_t dot = FirstDot(name);
  size_t base = ColumnsOf(name, 0, dot);
  if (base == 0 || base > 8) return false;
  if (dot == name.size()) return true;
  for (size_t i = dot + 1; i < name.size(); ++i)
    if (IsDot(name[i])) return false;
  size_t extension = ColumnsOf(name, dot + 1, name.size());
  return extension >= 1 && extension <= 3;
}

bool FitsShortShape(std::string_view shownName) { return FitsShortShape(PlainCharacters(shownName)); }

CellLine NameColumnCells(std::string_view realName) {
  std::vector<ShownCharacter> name = ShownName(realName);
  size_t dot = FirstDot(name);
  if (!FitsShortShape(name) || dot == name.size()) return FitToColumns(name, 13);
  CellLine line;
  for (size_t i = 0; i < dot; ++i) line.Append(name[i]);
  line.Append(std::string(9 - line.Characters.size(), ' '));
  for (size_t i = dot; i < name.size(); ++i) line.Append(name[i]);
  line.Append(std::string(13 - line.Characters.size(), ' '));
  return line;
}

CellLine FitToColumns(const std::vector<ShownCharacter>& characters, size_t width) {
  CellLine line;
  if (ColumnsOf(characters, 0, characters.size()) <= width) {
    for (const ShownCharacter& character : characters) line.Append(character);
  } else {
    size_t headWidth = (width - 1) / 3;
    size_t head = 0, headColumns = 0;
    while (headColumns + characters[head].Columns <= headWidth) headColumns += characters[head++].Columns;
    size_t tailWidth = width - 1 - headColumns;
    size_t tail = characters.size(), tailColumns = 0;
    while (tail > head && tailColumns + characters[tail - 1].Columns <= tailWidth)
      tailColumns += characters[--tail].Columns;
    for (size_t i = 0; i < head; ++i) line.Append(characters[i]);
    line.Append("~");
    for (size_t i = tail; i < characters.size(); ++i) line.Append(characters[i]);
  }
  line.Append(std::string(width - line.Characters.size(), ' '));
  return line;
}

std::string FitToColumn(std::string_view shownText, size_t width) {
  return FitToColumns(PlainCharacters(shownText), width).Characters;
}
