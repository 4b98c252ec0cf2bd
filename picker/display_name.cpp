#include "picker/display_name.h"

#include "platform/platform.h"

#include <algorithm>
#include <optional>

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
  while (end < characters.size() && columns + characters[end].Columns <= width)
    columns += characters[end++].Columns;
  return end;
}

// The start of the most trailing characters that fit in width columns, not
// before `from`.
size_t StartOfTailThatFits(const std::vector<ShownCharacter>& characters, size_t from, size_t width) {
  size_t start = characters.size(), columns = 0;
  while (start > from && columns + characters[start - 1].Columns <= width)
    columns += characters[--start].Columns;
  return start;
}

// The kept parts of a cut name, "~" between them.
struct Cut {
  size_t HeadEnd;      // characters [0, HeadEnd)
  size_t WindowStart;  // characters [WindowStart, WindowEnd), none when equal
  size_t WindowEnd;
  size_t TailStart;  // characters [TailStart, size)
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

bool IsDigit(const ShownCharacter& character) {
  return character.Text.empty() && character.Code >= '0' && character.Code <= '9';
}

// A character of a word or a number: a letter or digit of any script, and
// a dot between two digits (as in a version number).
bool IsWordCharacter(const std::vector<ShownCharacter>& characters, size_t i) {
  const ShownCharacter& character = characters[i];
  if (!character.Text.empty() || character.Code >= 0x80) return true;
  uint8_t code = character.Code;
  if ((code >= '0' && code <= '9') || ((code | 0x20) >= 'a' && (code | 0x20) <= 'z')) return true;
  return code == '.' && i > 0 && i + 1 < characters.size() && IsDigit(characters[i - 1]) &&
         IsDigit(characters[i + 1]);
}

constexpr size_t LongestExtension = 4;  // characters after the dot

// The index of the dot of the extension (after the last dot, 1 to 4
// characters) when it lies at `from` or later; the size when there is none.
size_t ExtensionStart(const std::vector<ShownCharacter>& characters, size_t from) {
  size_t dot = characters.size();
  while (dot > 0 && !IsDot(characters[dot - 1])) --dot;
  if (dot < 2 || dot - 1 < from) return characters.size();
  size_t after = characters.size() - dot;
  return after >= 1 && after <= LongestExtension ? dot - 1 : characters.size();
}

// A cut that shows characters [from, to) and the extension at `extension`,
// with as much of the start as fits before them; none when they leave no
// room for the first character. One "~" where the part meets the start or
// the extension.
std::optional<Cut> FitApart(const std::vector<ShownCharacter>& characters, size_t width, size_t from,
                            size_t to, size_t extension) {
  size_t count = characters.size(), first = characters.front().Columns;
  if (to == extension && from > 0) {
    size_t rest = ColumnsOf(characters, from, count);
    if (first + 1 + rest > width) return std::nullopt;
    return Cut{EndOfPartThatFits(characters, 0, width - 1 - rest), 0, 0, from};
  }
  size_t extensionColumns = ColumnsOf(characters, extension, count);
  if (ColumnsOf(characters, 0, to) + 1 + extensionColumns <= width)
    return Cut{EndOfPartThatFits(characters, 0, width - 1 - extensionColumns), 0, 0, extension};
  size_t part = ColumnsOf(characters, from, to);
  if (from == 0 || first + 2 + part + extensionColumns > width) return std::nullopt;
  return Cut{EndOfPartThatFits(characters, 0, width - 2 - part - extensionColumns), from, to, extension};
}

std::string ShownTextOf(const std::vector<ShownCharacter>& characters);

// Characters [from, to) between the start and the extension, widened
// (toward the end, or toward the start when backward) as far as fits after
// the first character; none when they do not fit.
std::optional<Cut> FitBetween(const std::vector<ShownCharacter>& characters, size_t width, size_t from,
                              size_t to, size_t extension, bool backward = false) {
  size_t count = characters.size();
  if (from == 0 || from >= to) return std::nullopt;
  size_t extensionColumns = ColumnsOf(characters, extension, count);
  size_t kept = 2 + characters.front().Columns + extensionColumns;
  if (kept + ColumnsOf(characters, from, to) > width) return std::nullopt;
  if (backward) {
    size_t columns = ColumnsOf(characters, from, to);
    while (from > 1 && columns + characters[from - 1].Columns <= width - kept)
      columns += characters[--from].Columns;
  }
  size_t end = std::min(EndOfPartThatFits(characters, from, width - kept), extension);
  if (end == extension) return Cut{1, 0, 0, from};
  size_t head =
      EndOfPartThatFits(characters, 0, width - 2 - ColumnsOf(characters, from, end) - extensionColumns);
  return Cut{std::min(head, from), from, end, extension};
}

// The cut of a name that would show like others of its listing, which all
// share its first span.SharedStart and last span.SharedEnd characters.
Cut CutApart(const std::vector<ShownCharacter>& characters, size_t width, const AlikeSpan& span,
             const AlikeNames& alike) {
  size_t count = characters.size();
  size_t start = std::min(span.SharedStart, count), end = count - std::min(span.SharedEnd, count - start);
  if (start >= end) return DefaultCut(characters, width);  // shown like the others whatever is cut
  size_t extension = ExtensionStart(characters, end);
  // The part that tells it apart, widened to the words and numbers it
  // touches; where they do not fit whole, the part with the rest of its
  // last word, then the part alone.
  size_t from = start, to = end;
  while (from > 0 && IsWordCharacter(characters, from - 1)) --from;
  while (to < extension && IsWordCharacter(characters, to)) ++to;
  for (auto [first, last] : {std::pair{from, to}, std::pair{start, to}, std::pair{start, end}})
    if (std::optional<Cut> cut = FitApart(characters, width, first, last, extension)) return *cut;
  // The part is too wide: up to the first character in which it differs
  // from every other name of its group, else from the last.
  auto closest = alike.find(ClosestAlikeKey(characters));
  if (closest != alike.end()) {
    size_t differs = std::min(closest->second.SharedStart + 1, end);
    if (std::optional<Cut> cut = FitBetween(characters, width, start, differs, extension)) return *cut;
    size_t fromEnd = count - std::min(closest->second.SharedEnd + 1, count);
    if (std::optional<Cut> cut =
            FitBetween(characters, width, std::max(fromEnd, start), end, extension, true))
      return *cut;
  }
  // Else as much of its start as fits.
  size_t kept = 2 + characters.front().Columns + ColumnsOf(characters, extension, count);
  if (kept >= width) return DefaultCut(characters, width);
  size_t fits = EndOfPartThatFits(characters, start, width - kept);
  if (fits == start) return DefaultCut(characters, width);
  if (start == 0) return {EndOfPartThatFits(characters, 0, width - kept + 1), 0, 0, extension};
  return {1, start, fits, extension};
}

std::string ShownTextOf(const std::vector<ShownCharacter>& characters) {
  std::string text;
  for (const ShownCharacter& character : characters)
    text += character.Text.empty() ? Cp437Glyph(character.Code) : character.Text;
  return text;
}

}  // namespace

std::string ClosestAlikeKey(const std::vector<ShownCharacter>& name) { return "\x01" + ShownTextOf(name); }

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
    line = CutLine(characters, span == nullptr ? DefaultCut(characters, width)
                                               : CutApart(characters, width, *span, *alike));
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
