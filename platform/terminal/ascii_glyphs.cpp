#include "platform/terminal/ascii_glyphs.h"

namespace {

// One code: the VT100 line-drawing characters that show it, best first
// (empty: none), and the ASCII stand-in.
struct GlyphChoice {
  const char* Drawing;
  char StandIn;
};

constexpr GlyphChoice Corner(const char* drawing) { return {drawing, '+'}; }
constexpr GlyphChoice Horizontal{"q", '-'};
constexpr GlyphChoice Vertical{"x", '|'};
constexpr GlyphChoice Shade{"a", '#'};
constexpr GlyphChoice Block{"0a", '#'};
constexpr GlyphChoice Other{"", '?'};

// Codes 00h-1Fh: the symbols of the control codes.
constexpr GlyphChoice LowSymbols[32] = {
    {"", ' '},  {"", 'o'},  {"", 'o'},  {"", '*'},  {"`", '*'}, {"", '*'}, {"", '*'}, {"~", '*'},  // 00-07
    {"", '#'},  {"", 'o'},  {"", '#'},  Other,      Other,      Other,     Other,     {"", '*'},   // 08-0F
    {"", '>'},  {"", '<'},  {"", '|'},  {"", '!'},  Other,      Other,     {"", '-'}, {"", '|'},   // 10-17
    {"-", '^'}, {".", 'v'}, {"+", '>'}, {",", '<'}, {"", 'L'},  {"", '-'}, {"", '^'}, {"", 'v'},   // 18-1F
};

// Codes B0h-DFh: shades, single and double lines, blocks.
constexpr GlyphChoice Drawing[48] = {
    Shade,       Shade,       Shade,       Vertical,                               // B0-B3
    Corner("u"), Corner("u"), Corner("u"), Corner("k"), Corner("k"), Corner("u"),  // B4-B9
    Vertical,    Corner("k"), Corner("j"), Corner("j"), Corner("j"), Corner("k"),  // BA-BF
    Corner("m"), Corner("v"), Corner("w"), Corner("t"), Horizontal,  Corner("n"),  // C0-C5
    Corner("t"), Corner("t"), Corner("m"), Corner("l"), Corner("v"), Corner("w"),  // C6-CB
    Corner("t"), Horizontal,  Corner("n"), Corner("v"), Corner("v"), Corner("w"),  // CC-D1
    Corner("w"), Corner("m"), Corner("m"), Corner("l"), Corner("l"), Corner("n"),  // D2-D7
    Corner("n"), Corner("j"), Corner("l"), Block,       {"s", '_'},  Block,        // D8-DD
    Block,       {"o", '-'},                                                       // DE-DF
};

GlyphChoice ChoiceOf(uint8_t code) {
  if (code < 0x20) return LowSymbols[code];
  if (code < 0x7F) return {"", static_cast<char>(code)};
  if (code >= 0xB0 && code <= 0xDF) return Drawing[code - 0xB0];
  if (code == 0xF9 || code == 0xFA) return {"~", '.'};  // bullet operator, middle dot
  if (code == 0xFE) return {"", '#'};                   // small square
  if (code == 0xFF) return {"", ' '};                   // no-break space
  return Other;
}

}  // namespace

AsciiGlyph AsciiGlyphOf(const TerminalCapabilities& caps, uint8_t code) {
  GlyphChoice choice = ChoiceOf(code);
  for (const char* name = choice.Drawing; *name != '\0'; ++name) {
    char shown = caps.AlternateCharacters[static_cast<unsigned char>(*name)];
    if (shown != 0) return {shown, true};
  }
  return {choice.StandIn, false};
}
