#include "picker/display_name.h"

#include "platform/platform.h"

#include <algorithm>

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

namespace {

// The most leading characters from `from` on that fit in width columns.
size_t EndOfPartThatFits(const std::vector<ShownCharacter>& characters, size_t from, size_t width) {
  size_t end = from, columns = 0;
  while (end < characters.size() && columns + characters[end].Columns <= width) columns += characters[end++].Columns;
  return end;
}

// The start of the most trailing characters that fit in width columns, not
// before `from`.
size_t StartOfTailThatFits(const std::vector<ShownCharacter>& characters, size_t from, size_t width) {
  size_t start = characters.size(), columns = 0;
  while (start > from && columns + characters[start - 1].Columns <= width) columns += characters[--start].Columns;
  return start;
}

// The kept parts of a cut name, "~" between them.
struct Cut {
  size_t HeadEnd;      // characters [0, HeadEnd)
  size_t WindowStart;  // characters [WindowStart, WindowEnd), none when equal
  size_t WindowEnd;
  size_t TailStart;    // characters [TailStart, size)
};

CellLine CutLine(const std::vector<ShownCharacter>& characters, const Cut& cut) {
  CellLine line;
  for (size_t i = 0; i < cut.HeadEnd; ++i) line.Append(characters[i]);
  line.Append("~");
  if (cut.WindowStart < cut.WindowEnd) {
    for (size_t i = cut.WindowStart; i < cut.WindowEnd; ++i) line.Append(characters[i]);
    line.Append("~");
  }
  for (size_t i = cut.TailStart; i < characters.size(); ++i) line.Append(characters[i]);
  return line;
}

// The first third, "~" and as much of the end as fits.
Cut DefaultCut(const std::vector<ShownCharacter>& characters, size_t width) {
  size_t head = EndOfPartThatFits(characters, 0, (width - 1) / 3);
  size_t tail = StartOfTailThatFits(characters, head, width - 1 - ColumnsOf(characters, 0, head));
  return {head, 0, 0, tail};
}

// A cut that keeps a part in which the name differs from the names it
// agrees with over span (characters at its start and at its end).
Cut CutApart(const std::vector<ShownCharacter>& characters, size_t width, const AlikeSpan& span) {
  size_t count = characters.size();
  Cut cut = DefaultCut(characters, width);
  if (width < 5 || cut.HeadEnd > span.SharedStart || count - cut.TailStart > span.SharedEnd) return cut;
  size_t first = characters.front().Columns, last = characters.back().Columns;
  // As much of the end as fits after the first character.
  size_t tail = StartOfTailThatFits(characters, 1, width - 1 - first);
  if (count - tail > span.SharedEnd) return {1, 0, 0, tail};
  // The start up to its first difference, then as much of the end as fits.
  if (span.SharedStart + 1 < count && ColumnsOf(characters, 0, span.SharedStart + 1) <= width - 1 - last) {
    size_t head = span.SharedStart + 1;
    return {head, 0, 0, StartOfTailThatFits(characters, head, width - 1 - ColumnsOf(characters, 0, head))};
  }
  // The part around the first difference, between the first and the last character.
  size_t room = width - 2 - first - last;
  size_t start = std::clamp<size_t>(span.SharedStart, 3, count - 1) - 2;
  size_t end = std::min(EndOfPartThatFits(characters, start, room), count - 1);
  if (end <= span.SharedStart && span.SharedStart < count - 1) {
    start = span.SharedStart;
    end = std::min(EndOfPartThatFits(characters, start, room), count - 1);
  }
  return {1, start, end, count - 1};
}

std::string ShownTextOf(const std::vector<ShownCharacter>& characters) {
  std::string text;
  for (const ShownCharacter& character : characters)
    text += character.Text.empty() ? Cp437Glyph(character.Code) : character.Text;
  return text;
}

}  // namespace

std::string AlikeKeyOf(const std::vector<ShownCharacter>& name) {
  if (ColumnsOf(name, 0, name.size()) <= NameColumnWidth) return ShownTextOf(name);
  return ShownText(CutLine(name, DefaultCut(name, NameColumnWidth)));
}

CellLine NameColumnCells(std::string_view realName, const AlikeNames* alike) {
  std::vector<ShownCharacter> name = ShownName(realName);
  size_t dot = FirstDot(name);
  if (!FitsShortShape(name) || dot == name.size()) return FitToColumns(name, NameColumnWidth, alike);
  CellLine line;
  for (size_t i = 0; i < dot; ++i) line.Append(name[i]);
  line.Append(std::string(9 - line.Characters.size(), ' '));
  for (size_t i = dot; i < name.size(); ++i) line.Append(name[i]);
  line.Append(std::string(NameColumnWidth - line.Characters.size(), ' '));
  return line;
}

CellLine FitToColumns(const std::vector<ShownCharacter>& characters, size_t width, const AlikeNames* alike) {
  CellLine line;
  if (ColumnsOf(characters, 0, characters.size()) <= width) {
    for (const ShownCharacter& character : characters) line.Append(character);
  } else {
    const AlikeSpan* span = nullptr;
    if (alike != nullptr && !alike->empty()) {
      auto found = alike->find(AlikeKeyOf(characters));
      if (found != alike->end()) span = &found->second;
    }
    line = CutLine(characters, span == nullptr ? DefaultCut(characters, width) : CutApart(characters, width, *span));
  }
  line.Append(std::string(width - line.Characters.size(), ' '));
  return line;
}

std::string FitToColumn(std::string_view shownText, size_t width) {
  return FitToColumns(PlainCharacters(shownText), width).Characters;
}

std::string ShownText(const CellLine& line) {
  std::string text;
  for (size_t i = 0; i < line.Characters.size(); ++i) {
    const CellText& cell = line.Texts[i];
    if (cell.Kind == CellKind::WideRight) continue;
    text += cell.Kind == CellKind::Plain ? Cp437Glyph(static_cast<uint8_t>(line.Characters[i]))
                                         : std::string(cell.Bytes, cell.Length);
  }
  return text;
}
