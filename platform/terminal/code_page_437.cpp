#include "platform/terminal/code_page_437.h"

#include "platform/terminal/character_classes.h"
#include "platform/video_memory.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr const char* GlyphTable[256] = {
    // 00h-1Fh
    " ",
    "☺",
    "☻",
    "♥",
    "♦",
    "♣",
    "♠",
    "•",
    "◘",
    "○",
    "◙",
    "♂",
    "♀",
    "♪",
    "♫",
    "☼",
    "►",
    "◄",
    "↕",
    "‼",
    "¶",
    "§",
    "▬",
    "↨",
    "↑",
    "↓",
    "→",
    "←",
    "∟",
    "↔",
    "▲",
    "▼",
    // 20h-7Fh
    " ",
    "!",
    "\"",
    "#",
    "$",
    "%",
    "&",
    "'",
    "(",
    ")",
    "*",
    "+",
    ",",
    "-",
    ".",
    "/",
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    ":",
    ";",
    "<",
    "=",
    ">",
    "?",
    "@",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "[",
    "\\",
    "]",
    "^",
    "_",
    "`",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "g",
    "h",
    "i",
    "j",
    "k",
    "l",
    "m",
    "n",
    "o",
    "p",
    "q",
    "r",
    "s",
    "t",
    "u",
    "v",
    "w",
    "x",
    "y",
    "z",
    "{",
    "|",
    "}",
    "~",
    "⌂",
    // 80h-FFh
    "Ç",
    "ü",
    "é",
    "â",
    "ä",
    "à",
    "å",
    "ç",
    "ê",
    "ë",
    "è",
    "ï",
    "î",
    "ì",
    "Ä",
    "Å",
    "É",
    "æ",
    "Æ",
    "ô",
    "ö",
    "ò",
    "û",
    "ù",
    "ÿ",
    "Ö",
    "Ü",
    "¢",
    "£",
    "¥",
    "₧",
    "ƒ",
    "á",
    "í",
    "ó",
    "ú",
    "ñ",
    "Ñ",
    "ª",
    "º",
    "¿",
    "⌐",
    "¬",
    "½",
    "¼",
    "¡",
    "«",
    "»",
    "░",
    "▒",
    "▓",
    "│",
    "┤",
    "╡",
    "╢",
    "╖",
    "╕",
    "╣",
    "║",
    "╗",
    "╝",
    "╜",
    "╛",
    "┐",
    "└",
    "┴",
    "┬",
    "├",
    "─",
    "┼",
    "╞",
    "╟",
    "╚",
    "╔",
    "╩",
    "╦",
    "╠",
    "═",
    "╬",
    "╧",
    "╨",
    "╤",
    "╥",
    "╙",
    "╘",
    "╒",
    "╓",
    "╫",
    "╪",
    "┘",
    "┌",
    "█",
    "▄",
    "▌",
    "▐",
    "▀",
    "α",
    "ß",
    "Γ",
    "π",
    "Σ",
    "σ",
    "µ",
    "τ",
    "Φ",
    "Θ",
    "Ω",
    "δ",
    "∞",
    "φ",
    "ε",
    "∩",
    "≡",
    "±",
    "≥",
    "≤",
    "⌠",
    "⌡",
    "÷",
    "≈",
    "°",
    "∙",
    "·",
    "√",
    "ⁿ",
    "²",
    "■",
    "\u00A0",
};

// Decodes the UTF-8 text of one glyph into its code point.
char32_t CodePointOf(const char* text) {
  auto byte = [&](int i) { return static_cast<unsigned char>(text[i]); };
  if (byte(0) < 0x80) return byte(0);
  if (byte(0) < 0xE0) return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
  return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
}

using ReverseEntry = std::pair<char32_t, uint8_t>;

// (code point, code) of the codes 80h-FFh, sorted by code point.
const std::array<ReverseEntry, 128>& UpperHalfByCodePoint() {
  static const std::array<ReverseEntry, 128> table = [] {
    std::array<ReverseEntry, 128> entries{};
    for (int code = 0x80; code <= 0xFF; ++code) {
      entries[code - 0x80] = {CodePointOf(GlyphTable[code]), static_cast<uint8_t>(code)};
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }();
  return table;
}

// The display byte of one decoded character: "?" without a form.
char DisplayByteOf(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<char>(codePoint);
  const auto& table = UpperHalfByCodePoint();
  auto found = std::lower_bound(table.begin(), table.end(), ReverseEntry{codePoint, 0});
  if (found != table.end() && found->first == codePoint) return static_cast<char>(found->second);
  return '?';
}

struct Range {
  char32_t First, Last;
};

bool InRanges(const Range* ranges, size_t count, char32_t codePoint) {
  const Range* end = ranges + count;
  const Range* found = std::lower_bound(
      ranges, end, codePoint, [](const Range& range, char32_t value) { return range.Last < value; });
  return found != end && found->First <= codePoint;
}

// Characters that show nothing themselves or reorder the line (the format
// characters): shown as "?" whatever width the C library gives them.
constexpr Range InvisibleFormats[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE007F},
};

template <size_t N>
bool InTable(const Range (&table)[N], char32_t codePoint) {
  return InRanges(table, N, codePoint);
}

bool IsControl(char32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0); }

// The columns of one decoded character (length 0: an invalid byte): those
// of the C library, but -1 for a control or format character and 1 for a
// character of code page 437.
int ColumnsOf(size_t length, char32_t codePoint) {
  if (length == 0 || IsControl(codePoint) || InTable(InvisibleFormats, codePoint)) return -1;
  if (codePoint == '?' || DisplayByteOf(codePoint) != '?') return 1;
  return ColumnsOfCharacter(codePoint);
}

// The shown character of one decoded character with columns (1 or 2) of
// its own.
ShownCharacter ShownOf(std::string_view utf8, char32_t codePoint, int columns) {
  char code = DisplayByteOf(codePoint);
  if (code != '?' || codePoint == '?') return {static_cast<uint8_t>(code), 1, {}};
  return {'?', static_cast<uint8_t>(columns), std::string(utf8)};
}

// Joins a character of no columns to the shown character before it.
void JoinToBase(ShownCharacter& base, std::string_view utf8) {
  if (base.Text.empty()) base.Text = Cp437Glyph(base.Code);
  if (base.Text.size() + utf8.size() <= CellTextCapacity) base.Text += utf8;  // further marks only decorate
}

}  // namespace

std::vector<ShownCharacter> ShownCharactersOf(std::string_view utf8, bool ownScript) {
  std::vector<ShownCharacter> shown;
  if (!ownScript) {
    for (char code : DisplayNameOf(utf8)) shown.push_back({static_cast<uint8_t>(code), 1, {}});
    return shown;
  }
  bool canJoin = false;  // the last shown character is a base a mark can join
  size_t at = 0;
  while (at < utf8.size()) {
    char32_t codePoint = 0;
    size_t length = DecodeUtf8Character(utf8, at, codePoint);
    std::string_view bytes = utf8.substr(at, length == 0 ? 1 : length);
    at += bytes.size();
    int columns = ColumnsOf(length, codePoint);
    if (columns == 0 && canJoin) {
      JoinToBase(shown.back(), bytes);
    } else if (columns <= 0) {
      shown.push_back({'?', 1, {}});
      canJoin = false;
    } else {
      shown.push_back(ShownOf(bytes, codePoint, columns));
      canJoin = true;
    }
  }
  return shown;
}

namespace {

// The columns and the code page 437 form of a character, kept for the
// characters last asked on this thread: a listing asks of the same few
// characters again and again, and the C library's answers cost more.
struct CharacterForm {
  char32_t CodePoint = 0xFFFFFFFF;  // none kept
  int8_t Columns = 0;
  char Code = '?';
};

const CharacterForm& FormOf(char32_t codePoint) {
  thread_local std::array<CharacterForm, 1024> kept;
  CharacterForm& form = kept[(codePoint ^ (codePoint >> 10)) % kept.size()];
  if (form.CodePoint != codePoint)
    form = {codePoint, static_cast<int8_t>(ColumnsOf(1, codePoint)), DisplayByteOf(codePoint)};
  return form;
}

}  // namespace

ShownCharacterAt NextShownCharacter(std::string_view utf8, size_t at, bool ownScript) {
  char32_t codePoint = 0;
  size_t length = DecodeUtf8Character(utf8, at, codePoint);
  uint32_t start = static_cast<uint32_t>(at);
  uint32_t end = static_cast<uint32_t>(at + (length == 0 ? 1 : length));
  if (length == 0) return {start, end, '?', 1, false};
  const CharacterForm& form = FormOf(codePoint);
  if (!ownScript) return {start, end, static_cast<uint8_t>(form.Code), 1, false};
  int columns = form.Columns;
  if (columns <= 0) return {start, end, '?', 1, false};
  char code = form.Code;
  bool ownText = code == '?' && codePoint != '?';
  ShownCharacterAt shown{start, end, static_cast<uint8_t>(code), static_cast<uint8_t>(columns), ownText};
  // Characters of no columns after it join it.
  while (shown.End < utf8.size()) {
    size_t next = DecodeUtf8Character(utf8, shown.End, codePoint);
    if (next == 0 || FormOf(codePoint).Columns != 0) break;
    shown.End += static_cast<uint32_t>(next);
    shown.OwnText = true;
  }
  return shown;
}

const char* Cp437Glyph(uint8_t code) { return GlyphTable[code]; }

std::string DisplayNameOf(std::string_view utf8) {
  std::string shown;
  shown.reserve(utf8.size());
  size_t at = 0;
  while (at < utf8.size()) {
    char32_t codePoint = 0;
    size_t length = DecodeUtf8Character(utf8, at, codePoint);
    shown += length == 0 ? '?' : DisplayByteOf(codePoint);
    at += length == 0 ? 1 : length;
  }
  return shown;
}
