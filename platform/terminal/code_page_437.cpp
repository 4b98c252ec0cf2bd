#include "platform/terminal/code_page_437.h"

#include "platform/video_memory.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr const char* GlyphTable[256] = {
    // 00h-1Fh
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    // 20h-7Fh
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    // 80h-FFh
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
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

// Decodes one UTF-8 character at text[at]. Answers its length in bytes, or
// 0 when the byte at `at` does not start a valid, complete, shortest form.
size_t DecodeCharacter(std::string_view text, size_t at, char32_t& codePoint) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  codePoint = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  static constexpr char32_t Shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < Shortest[length] || codePoint > 0x10FFFF) return 0;
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
  return length;
}

struct Range {
  char32_t First, Last;
};

bool InRanges(const Range* ranges, size_t count, char32_t codePoint) {
  const Range* end = ranges + count;
  const Range* found = std::lower_bound(ranges, end, codePoint,
                                        [](const Range& range, char32_t value) { return range.Last < value; });
  return found != end && found->First <= codePoint;
}

// Marks that combine with the character before them (general categories Mn
// and Me of the common scripts, variation selectors, emoji skin tones).
constexpr Range CombiningMarks[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x20D0, 0x20FF}, {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0x1F3FB, 0x1F3FF}, {0xE0100, 0xE01EF},
};

// Characters that show nothing themselves or reorder the line: shown as "?".
constexpr Range InvisibleFormats[] = {
    {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE007F},
};

// East Asian wide and full-width characters and the emoji shown two columns wide.
constexpr Range WideCharacters[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x3029},   {0x302E, 0x303E},   {0x3041, 0x3098},   {0x309B, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251},
    {0x1F260, 0x1F265}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F3FA},
    {0x1F400, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F},
    {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF},
    {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <size_t N>
bool InTable(const Range (&table)[N], char32_t codePoint) {
  return InRanges(table, N, codePoint);
}

bool IsControl(char32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0); }

// The shown character of one decoded character that is not a combining mark.
ShownCharacter ShownOf(std::string_view utf8, char32_t codePoint) {
  if (IsControl(codePoint) || InTable(InvisibleFormats, codePoint)) return {'?', 1, {}};
  char code = DisplayByteOf(codePoint);
  if (code != '?' || codePoint == '?') return {static_cast<uint8_t>(code), 1, {}};
  return {'?', static_cast<uint8_t>(InTable(WideCharacters, codePoint) ? 2 : 1), std::string(utf8)};
}

}  // namespace

std::vector<ShownCharacter> ShownCharactersOf(std::string_view utf8, bool ownScript) {
  std::vector<ShownCharacter> shown;
  if (!ownScript) {
    for (char code : DisplayNameOf(utf8)) shown.push_back({static_cast<uint8_t>(code), 1, {}});
    return shown;
  }
  bool canCombine = false;  // the last shown character is one a mark can join
  size_t at = 0;
  while (at < utf8.size()) {
    char32_t codePoint = 0;
    size_t length = DecodeCharacter(utf8, at, codePoint);
    std::string_view bytes = utf8.substr(at, length == 0 ? 1 : length);
    at += bytes.size();
    if (length == 0) {
      shown.push_back({'?', 1, {}});
      canCombine = false;
    } else if (InTable(CombiningMarks, codePoint)) {
      if (!canCombine) {
        shown.push_back({'?', 1, {}});
        continue;
      }
      ShownCharacter& base = shown.back();
      if (base.Text.empty()) base.Text = Cp437Glyph(base.Code);
      if (base.Text.size() + bytes.size() <= CellTextCapacity) base.Text += bytes;  // further marks only decorate
    } else {
      shown.push_back(ShownOf(bytes, codePoint));
      canCombine = shown.back().Code != '?' || !shown.back().Text.empty();
    }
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
    size_t length = DecodeCharacter(utf8, at, codePoint);
    shown += length == 0 ? '?' : DisplayByteOf(codePoint);
    at += length == 0 ? 1 : length;
  }
  return shown;
}
