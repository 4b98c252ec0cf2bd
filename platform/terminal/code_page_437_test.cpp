#include "platform/terminal/code_page_437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <wchar.h>

#include "platform/terminal/character_classes.h"
#include "tests/support/escaped.h"

namespace {

TEST(Cp437Glyph, ControlCodesAndHouseHaveTheirSymbols) {
  const char* low[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
                         "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  for (int code = 0; code < 32; ++code) EXPECT_STREQ(low[code], Cp437Glyph(code)) << "code " << code;
  EXPECT_STREQ("⌂", Cp437Glyph(0x7F));
}

TEST(Cp437Glyph, SamplesOfEveryRange) {
  struct Case {
    uint8_t code;
    const char* glyph;
  } cases[] = {{0x20, " "}, {'A', "A"},  {'~', "~"},      {'\\', "\\"}, {0x80, "Ç"}, {0x82, "é"},
               {0x9C, "£"}, {0x9E, "₧"}, {0xB0, "░"},     {0xBA, "║"},  {0xBB, "╗"}, {0xBC, "╝"},
               {0xC8, "╚"}, {0xC9, "╔"}, {0xCD, "═"},     {0xDB, "█"},  {0xDC, "▄"}, {0xDF, "▀"},
               {0xE1, "ß"}, {0xFE, "■"}, {0xFF, "\u00A0"}};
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
  struct Case {
    std::string utf8;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"README.TXT", "README.TXT"},
      {"a b~!{}", "a b~!{}"},
      {"café", "caf\x82"},
      {"Übel über",
       "\x9A"
       "bel \x81"
       "ber"},
      {"£5",
       "\x9C"
       "5"},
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
      {"\xC2\x85"
       "c1",
       "?c1"},
      {"☺⌂", "??"},
      {"\xFF"
       "a",
       "?a"},
      {"\x80"
       "a",
       "?a"},
      {"ab\xC3", "ab?"},
      {"\xE2\x94"
       "x",
       "??x"},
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
  struct Case {
    std::string utf8;
    std::string codes;
    std::vector<std::string> texts;
  } cases[] = {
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

// ---- Widths in its own script.

// A name's shown characters written out: each as its text (or its code page
// 437 glyph) with its columns, "|" between them.
std::string Described(const std::vector<ShownCharacter>& shown) {
  std::string text;
  for (const ShownCharacter& character : shown) {
    if (!text.empty()) text += "|";
    text += character.Text.empty() ? Cp437Glyph(character.Code) : character.Text;
    text += std::to_string(character.Columns);
  }
  return text;
}

// Every name of the table shows as the C library measures it: a character
// of no columns joins the one before it, an unprintable one is "?".
TEST(ShownCharactersOf, WidthsFollowTheCLibrary) {
  struct Case {
    const char* Name;
    const char* Shown;
  } cases[] = {
      {"\u1112\u1161\u11AB\u1100\u1173\u11AF", "\u1112\u1161\u11AB2|\u1100\u1173\u11AF2"},  // 한글 decomposed
      {"\u1161x", "?1|x1"},  // a vowel jamo with nothing before it
      {"\u0BA4\u0BAE\u0BBF\u0BB4\u0BCD", "\u0BA41|\u0BAE1|\u0BBF1|\u0BB4\u0BCD1"},  // Tamil: virama joins
      {"\u0915\u0962", "\u0915\u09621"},      // Devanagari U+0962 on its base
      {"\u4DC0\u4DFF", "\u4DC02|\u4DFF2"},    // hexagrams: two columns
      {"a\u0378b\U000E0080", "a1|?1|b1|?1"},  // unassigned code points
      {"\u0E01\u0E34", "\u0E01\u0E341"},      // Thai vowel mark
      {"e\u0301\u0323", "e\u0301\u03231"},    // two marks on one base
      {"\u00E9\u0301", "\u00E9\u03011"},      // a mark on a code page 437 letter
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F4682|?1|\U0001F4692|?1|\U0001F4672"},  // ZWJ
      {"\U0001F44D\U0001F3FD", "\U0001F44D2|\U0001F3FD2"},  // a skin tone is a character of its own
      {"\u2764\uFE0F", "\u2764\uFE0F1"},                    // a variation selector joins
      {"\U0001F1E9\U0001F1EA\U0001F1EF\U0001F1F5",
       "\U0001F1E91|\U0001F1EA1|\U0001F1EF1|\U0001F1F51"},  // flags
      {"\u200Bzw\u00ADsp\uFEFF", "?1|z1|w1|?1|s1|p1|?1"},   // format characters
      {"\u0600\u061C", "?1|?1"},
      {"\x01\u0301", "?1|?1"},  // a mark on a control has no base
      {"\xFF\u0301", "?1|?1"},  // nor on an invalid byte
      {"\u3000\u303F", "\u30002|\u303F1"},
      {"\U00020000", "\U000200002"},
      {"\uE000\uFFFD", "\uE0001|\uFFFD1"},  // private use and the replacement sign
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Described(ShownCharactersOf(c.Name, true)), c.Shown) << "name " << Escaped(c.Name);
  }
}

// For every code point after a letter and alone, the columns of the shown
// characters are the columns a terminal that measures with the C library
// gives the text that is sent: the rest of the row stays in place.
TEST(ShownCharactersOf, ColumnsAgreeWithTheCLibraryForEveryCodePoint) {
  std::string before = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  auto widthOfText = [](const std::vector<ShownCharacter>& shown) {
    int columns = 0;
    for (const ShownCharacter& character : shown) {
      std::string text = character.Text.empty() ? Cp437Glyph(character.Code) : character.Text;
      std::mbstate_t state{};
      const char* from = text.c_str();
      wchar_t wide[16];
      size_t count = std::mbsrtowcs(wide, &from, 16, &state);
      int width = count == size_t(-1) ? -1 : wcswidth(wide, count);
      if (width != character.Columns) return -1 - columns;
      columns += width;
    }
    return columns;
  };
  int mismatches = 0;
  for (char32_t codePoint = 0x20; codePoint <= 0x10FFFF && mismatches < 10; ++codePoint) {
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
    std::string utf8;
    AppendUtf8(utf8, codePoint);
    for (const std::string& name : {"a" + utf8, utf8}) {
      std::vector<ShownCharacter> shown = ShownCharactersOf(name, true);
      int sum = 0;
      for (const ShownCharacter& character : shown) sum += character.Columns;
      if (widthOfText(shown) != sum) {
        ++mismatches;
        ADD_FAILURE() << "U+" << std::hex << uint32_t(codePoint) << " in " << Escaped(name) << ": "
                      << Described(shown);
      }
    }
  }
  std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace

// Walking a name a shown character at a time splits it as ShownCharactersOf
// does, in either script, and each character's bytes are those its cell
// carries.
TEST(NextShownCharacter, SplitsAsShownCharactersOf) {
  const std::string names[] = {
      "plain.txt",
      "caf\xC3\xA9",
      "e\xCC\x81t\xC3\xA9",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
      "\xF0\x9F\x98\x80x",
      "bad\x1B[2J",
      "\xFF\xFE.x",
      "\xCC\x81x",
      "a\xE2\x80\xAEtxt",
      "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 1.docx",
      "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB",  // decomposed Hangul: the jamo join their first
  };
  for (bool ownScript : {true, false}) {
    for (const std::string& name : names) {
      std::vector<ShownCharacter> whole = ShownCharactersOf(name, ownScript);
      size_t at = 0, count = 0;
      for (; at < name.size(); ++count) {
        ShownCharacterAt next = NextShownCharacter(name, at, ownScript);
        ASSERT_LT(count, whole.size()) << Escaped(name);
        EXPECT_EQ(next.Start, at) << Escaped(name);
        EXPECT_EQ(next.Code, whole[count].Code) << Escaped(name) << " character " << count;
        EXPECT_EQ(next.Columns, whole[count].Columns) << Escaped(name) << " character " << count;
        EXPECT_EQ(next.OwnText, !whole[count].Text.empty()) << Escaped(name) << " character " << count;
        if (next.OwnText) {
          EXPECT_EQ(name.substr(next.Start, next.End - next.Start), whole[count].Text) << Escaped(name);
        }
        at = next.End;
      }
      EXPECT_EQ(count, whole.size()) << Escaped(name) << (ownScript ? " own script" : " code page 437");
    }
  }
}
