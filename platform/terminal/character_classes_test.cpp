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
  struct Case { char32_t CodePoint; int Columns; } cases[] = {
      {'a', 1},     {0x00E9, 1},  {0x0301, 0},  {0x1161, 0},   {0x1112, 2},  {0x4DC0, 2},  {0x0378, -1},
      {0x200D, 0},  {0x1F600, 2}, {0x1F1E9, 1}, {0x0BCD, 0},   {0x0962, 0},  {0x0085, -1}, {0x3000, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ColumnsOfCharacter(c.CodePoint), c.Columns) << "U+" << std::hex << uint32_t(c.CodePoint);
}

TEST_P(CharacterClassesTest, LettersOfEveryScript) {
  struct Case { const char* Text; bool Letter; } cases[] = {
      {"a", true},   {"Z", true},      {"\u00C4rger", true}, {"\u0395\u03BB", true}, {"\u65E5", true},
      {"\u041F", true}, {"\u05EA", true}, {"\uD55C", true},   {"9", false},            {"_", false},
      {".", false},  {"\u2605", false}, {"\U0001F600", false}, {"\xFF" "a", false},    {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StartsWithLetter(c.Text), c.Letter) << c.Text;
}

TEST_P(CharacterClassesTest, FoldedCaseOfEveryScript) {
  struct Case { const char* Text; bool Upper; const char* Folded; } cases[] = {
      {"ReadMe.txt", true, "README.TXT"},
      {"ReadMe.txt", false, "readme.txt"},
      {"\u00C4rger-\u00E9t\u00E9", true, "\u00C4RGER-\u00C9T\u00C9"},
      {"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1", true, "\u0395\u039B\u039B\u0386\u0394\u0391"},
      {"\u03A9mega", false, "\u03C9mega"},
      {"\u65E5\u672C", true, "\u65E5\u672C"},
      {"a\xFF" "b\xC3", true, "A\xFF" "B\xC3"},  // bytes that are not UTF-8 stay
  };
  for (const Case& c : cases) {
    std::string out = "k";
    AppendFoldedCase(out, c.Text, c.Upper);
    EXPECT_EQ(out, std::string("k") + c.Folded) << c.Text;
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, CharacterClassesTest, ::testing::Values("C", "C.UTF-8"));

}  // namespace
