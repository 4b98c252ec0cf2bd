#include "picker/display_name.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayNameTest, ShortShape) {
  struct Case { const char* Name; bool Fits; };
  const Case cases[] = {
      {"a", true},          {"makefile", true},   {"readme.txt", true}, {"A.B", true},
      {"12345678.123", true}, {"123456789", false}, {"a.html", false},  {"a.", false},
      {".", false},         {"..", false},        {".bashrc", false},   {"a.b.c", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FitsShortShape(c.Name), c.Fits) << '"' << c.Name << '"';
}

TEST(DisplayNameTest, NameColumnOfRealNames) {
  struct Case { std::string Name; std::string Column; };
  const Case cases[] = {
      {"readme.txt", "readme   .txt"},      // 8.3: base padded to 9, extension to 4
      {"README.TXT", "README   .TXT"},      // own case
      {"A.B", "A        .B  "},
      {"makefile", "makefile     "},        // no extension: from the left
      {"..", "..           "},
      {"thirteenchars", "thirteenchars"},   // exactly 13: not cut
      {"fourteenchars!", "fourteenchar~"},  // cut, "~" in the last column
      {"archive.tar.gz", "archive.tar.~"},  // two dots: not the 8.3 shape
      {"a.html", "a.html       "},          // a 4-character extension
      {"ninechars.c", "ninechars.c  "},     // a 9-character base
      {"caf\xC3\xA9.txt", "caf\x82     .txt"},               // é is one character, 82h
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "??       .txt"},        // no code page 437 form
      {"bad\x1B[2Jname", "bad?[2Jname  "},                      // ESC shown as "?"
      {"two\nlines", "two?lines    "},
      {"\xFF\xFE.x", "??       .x  "},                          // invalid bytes
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\x82\x82\x82\x82\x82\x82\x82      "},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       std::string(12, '\x82') + "~"},  // counted in characters, not bytes
  };
  for (const Case& c : cases) {
    std::string column = NameColumnText(c.Name);
    EXPECT_EQ(column, c.Column) << "name: " << c.Name;
    EXPECT_EQ(column.size(), 13u) << "name: " << c.Name;
  }
}

TEST(DisplayNameTest, FitToColumnPadsOrMarksTheCut) {
  EXPECT_EQ(FitToColumn("0: buffer empty", 18), "0: buffer empty   ");
  EXPECT_EQ(FitToColumn("12345678901234567890", 18), "12345678901234567~");
  EXPECT_EQ(FitToColumn("123456789012345678", 18), "123456789012345678");
}

}  // namespace
