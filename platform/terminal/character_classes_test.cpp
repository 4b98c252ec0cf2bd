#include "platform/terminal/character_classes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// The answers are the same whatever the program's own character type: a
// UTF-8 locale, or C (a terminal that is not UTF-8).
class CharacterClassesTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    before_ = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, GetParam()), nullptr);
  }
  void TearDown() override { std::setlocale(LC_CTYPE, before_.c_str()); }
  std::string before_;
};

TEST_P(CharacterClassesTest, ColumnsOfCharacters) {
  struct Case {
    char32_t CodePoint;
    int Columns;
  } cases[] = {
      {'a', 1},    {0x00E9, 1},  {0x0301, 0},  {0x1161, 0}, {0x1112, 2}, {0x4DC0, 2},  {0x0378, -1},
      {0x200D, 0}, {0x1F600, 2}, {0x1F1E9, 1}, {0x0BCD, 0}, {0x0962, 0}, {0x0085, -1}, {0x3000, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColumnsOfCharacter(c.CodePoint), c.Columns) << "U+" << std::hex << uint32_t(c.CodePoint);
}

TEST_P(CharacterClassesTest, LettersOfEveryScript) {
  struct Case {
    const char* Text;
    bool Letter;
  } cases[] = {
      {"a", true},
      {"Z", true},
      {"\u00C4rger", true},
      {"\u0395\u03BB", true},
      {"\u65E5", true},
      {"\u041F", true},
      {"\u05EA", true},
      {"\uD55C", true},
      {"9", false},
      {"_", false},
      {".", false},
      {"\u2605", false},
      {"\U0001F600", false},
      {"\xFF"
       "a",
       false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StartsWithLetter(c.Text), c.Letter) << c.Text;
}

TEST_P(CharacterClassesTest, FoldedCaseOfEveryScript) {
  struct Case {
    const char* Text;
    bool Upper;
    const char* Folded;
  } cases[] = {
      {"ReadMe.txt", true, "README.TXT"},
      {"ReadMe.txt", false, "readme.txt"},
      {"\u00C4rger-\u00E9t\u00E9", true, "\u00C4RGER-\u00C9T\u00C9"},
      {"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1", true, "\u0395\u039B\u039B\u0386\u0394\u0391"},
      {"\u03A9mega", false, "\u03C9mega"},
      {"\u65E5\u672C", true, "\u65E5\u672C"},
      {"a\xFF"
       "b\xC3",
       true,
       "A\xFF"
       "B\xC3"},  // bytes that are not UTF-8 stay
  };
  for (const Case& c : cases) {
    std::string out = "k";
    AppendFoldedCase(out, c.Text, c.Upper);
    EXPECT_EQ(out, std::string("k") + c.Folded) << c.Text;
  }
}

// Every edge of the shortest forms: the first and last code point of each
// length, the surrogates' both ends, the end of Unicode; each valid one
// encodes back to the same bytes.
TEST(DecodeUtf8Character, AcceptsOnlyCompleteShortestFormsOutsideTheSurrogates) {
  struct Case {
    const char* Bytes;
    size_t Length;
    char32_t CodePoint;
  } cases[] = {
      {"a", 1, 'a'},
      {"\x7F", 1, 0x7F},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xED\xA0\x80", 0, 0},
      {"\xED\xBF\xBF", 0, 0},  // U+D800 and U+DFFF
      {"\xEE\x80\x80", 3, 0xE000},
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xF4\x90\x80\x80", 0, 0},
      {"\xF5\x80\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xC0\x80", 0, 0},
      {"\xC1\xBF", 0, 0},  // overlong
      {"\xE0\x9F\xBF", 0, 0},
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong
      {"\x80", 0, 0},
      {"\xE2\x82", 0, 0},  // stray, cut short
      {"\xE2\x28\xA1", 0, 0},
  };
  for (const Case& c : cases) {
    std::string bytes = c.Bytes;
    char32_t codePoint = 0;
    EXPECT_EQ(DecodeUtf8Character(bytes, 0, codePoint), c.Length) << bytes;
    if (c.Length == 0) continue;
    EXPECT_EQ(codePoint, c.CodePoint) << bytes;
    std::string encoded;
    AppendUtf8(encoded, codePoint);
    EXPECT_EQ(encoded, bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, CharacterClassesTest, ::testing::Values("C", "C.UTF-8"));

}  // namespace
