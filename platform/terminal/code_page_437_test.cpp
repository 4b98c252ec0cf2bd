#include "platform/terminal/code_page_437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Escaped(std::string_view bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, byte >= 0x20 && byte < 0x7F ? "%c" : "\\x%02X", byte);
    text += hex;
  }
  return text;
}

TEST(Cp437Glyph, ControlCodesAndHouseHaveTheirSymbols) {
  const char* low[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
                         "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  for (int code = 0; code < 32; ++code) EXPECT_STREQ(low[code], Cp437Glyph(code)) << "code " << code;
  EXPECT_STREQ("⌂", Cp437Glyph(0x7F));
}

TEST(Cp437Glyph, SamplesOfEveryRange) {
  struct Case { uint8_t code; const char* glyph; } cases[] = {
      {0x20, " "}, {'A', "A"}, {'~', "~"}, {'\\', "\\"}, {0x80, "Ç"}, {0x82, "é"}, {0x9C, "£"},
      {0x9E, "₧"}, {0xB0, "░"}, {0xBA, "║"}, {0xBB, "╗"}, {0xBC, "╝"}, {0xC8, "╚"}, {0xC9, "╔"},
      {0xCD, "═"}, {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"}, {0xE1, "ß"}, {0xFE, "■"}, {0xFF, "\u00A0"}};
  for (const Case& c : cases) EXPECT_STREQ(c.glyph, Cp437Glyph(c.code)) << "code " << int(c.code);
}

TEST(Cp437Glyph, EveryGlyphIsOneCharacterWithoutControlBytes) {
  for (int code = 0; code < 256; ++code) {
    std::string glyph = Cp437Glyph(code);
    ASSERT_FALSE(glyph.empty()) << code;
    for (unsigned char byte : glyph) EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "code " << code;
    // The glyph converts back to its own code (codes 20h-7Eh and 80h-FFh).
    if ((code >= 0x20 && code < 0x7F) || code >= 0x80) {
      EXPECT_EQ(std::string(1, char(code)), DisplayNameOf(glyph)) << "code " << code;
    }
  }
}

TEST(DisplayNameOf, ConvertsUtf8ToCodePage437) {
  struct Case { std::string utf8; std::string shown; } cases[] = {
      {"", ""},
      {"README.TXT", "README.TXT"},
      {"a b~!{}", "a b~!{}"},
      {"café", "caf\x82"},
      {"Übel über", "\x9A" "bel \x81" "ber"},
      {"£5", "\x9C" "5"},
      {"╔═╗║", "\xC9\xCD\xBB\xBA"},
      {"½", "\xAB"},
      {"\u00A0", "\xFF"},
      {"日本.txt", "??.txt"},
      {"😀x", "?x"},
      {"€", "?"},
      {"a\x1B[31mb", "a?[31mb"},
      {"line\nbreak", "line?break"},
      {std::string("n\0l", 3), "n?l"},
      {"del\x7F", "del?"},
      {"\xC2\x85" "c1", "?c1"},
      {"☺⌂", "??"},
      {"\xFF" "a", "?a"},
      {"\x80" "a", "?a"},
      {"ab\xC3", "ab?"},
      {"\xE2\x94" "x", "??x"},
      {"\xE2\x94", "??"},
      {"\xC0\xAF", "??"},
      {"\xE0\x80\xAF", "???"},
      {"\xF0\x80\x80\xAF", "????"},
      {"\xED\xA0\x80", "???"},
      {"\xF4\x90\x80\x80", "????"},
      {"\xF5\x80", "??"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Escaped(c.shown), Escaped(DisplayNameOf(c.utf8))) << "input " << Escaped(c.utf8);
  }
}

// A combining mark joins only a character that shows as itself: after an
// invalid byte, a control character or at the start it is a "?" of its
// own, and the "?" before it stays plain.
TEST(ShownCharactersOf, MarksJoinOnlyARealCharacter) {
  struct Case { std::string utf8; std::string codes; std::vector<std::string> texts; } cases[] = {
      {"e\xCC\x81", "e", {"e\xCC\x81"}},
      {"\xFF\xCC\x81", "??", {"", ""}},
      {"e\xFF\xCC\x81", "e??", {"", "", ""}},
      {"\xE2\x94\xCC\x81x", "???x", {"", "", "", ""}},
      {"\x01\xCC\x81", "??", {"", ""}},
      {"\xCC\x81", "?", {""}},
      {"\xFF\xCC\x81\xCC\x88", "???", {"", "", ""}},
  };
  for (const Case& c : cases) {
    std::vector<ShownCharacter> shown = ShownCharactersOf(c.utf8, true);
    std::string codes;
    std::vector<std::string> texts;
    for (const ShownCharacter& character : shown) {
      codes += static_cast<char>(character.Code);
      texts.push_back(character.Text);
      EXPECT_EQ(1, character.Columns) << Escaped(c.utf8);
    }
    EXPECT_EQ(Escaped(c.codes), Escaped(codes)) << Escaped(c.utf8);
    EXPECT_EQ(c.texts, texts) << Escaped(c.utf8);
  }
}

}  // namespace
