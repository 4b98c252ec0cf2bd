#include "picker/display_name.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"

namespace {

class DisplayNameTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeReset(); }
  void TearDown() override { FakeReset(); }
};

TEST_F(DisplayNameTest, ShortShape) {
  struct Case {
    const char* Name;
    bool Fits;
  };
  const Case cases[] = {
      {"a", true},          {"makefile", true}, {"readme.txt", true}, {"A.B", true}, {"12345678.123", true},
      {"123456789", false}, {"a.html", false},  {"a.", false},        {".", false},  {"..", false},
      {".bashrc", false},   {"a.b.c", false},   {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FitsShortShape(c.Name), c.Fits) << '"' << c.Name << '"';
}

// Every name column is 13 cells; names wider than that are cut in the
// middle and keep their end. Shown: what a UTF-8 terminal shows.
TEST_F(DisplayNameTest, NameColumnOfRealNames) {
  struct Case {
    std::string Name;
    std::string Shown;
  };
  const Case cases[] = {
      {"readme.txt", "readme   .txt"},  // 8.3: base padded to 9, extension to 4
      {"README.TXT", "README   .TXT"},  // own case
      {"A.B", "A        .B  "},
      {"makefile", "makefile     "},  // no extension: from the left
      {"..", "..           "},
      {"thirteenchars", "thirteenchars"},             // exactly 13: not cut
      {"fourteenchars!", "four~enchars!"},            // one too many: cut in the middle
      {"backup-2024-01-01.tar.gz", "back~1.tar.gz"},  // differing only at the end
      {"backup-2024-01-02.tar.gz", "back~2.tar.gz"},
      {"backup-2024-01-03.tar.gz", "back~3.tar.gz"},
      {"archive.tar.gz", "arch~e.tar.gz"},  // two dots: not the 8.3 shape
      {"report.final.docx", "repo~nal.docx"},
      {"a.html", "a.html       "},                  // a 4-character extension
      {"ninechars.c", "ninechars.c  "},             // a 9-character base
      {"caf\xC3\xA9.txt", "café     .txt"},         // é is in code page 437
      {"日本.txt", "日本     .txt"},                // 4 columns of base
      {"日本語のファイル名.txt", "日本~ル名.txt"},  // double width on both sides of the cut
      {"a日本語テキスト.txt", "a日~スト.txt "},     // 本 would be split: a blank at the end
      {"ééééééééééééééé", "éééé~éééééééé"},         // counted in characters, not bytes
      {"Ελληνικά.doc", "Ελληνικά .doc"},            // Greek beyond code page 437
      {"Ελληνικά-έγγραφα.doc", "Ελλη~ραφα.doc"},
      {"e\xCC\x81t\xC3\xA9.txt", "e\xCC\x81t\xC3\xA9      .txt"},  // a combining mark stays on its base
      {"bad\x1B[2Jname", "bad?[2Jname  "},                         // ESC shown as "?"
      {"two\nlines", "two?lines    "},
      {"\xFF\xFE.x", "??       .x  "},  // invalid bytes
      {"\xCC\x81x", "?x           "},   // a mark with no base
      {"a\xE2\x80\xAE"
       "txt.exe",
       "a?txt    .exe"},          // direction control
      {"😀.png", "😀       .png"},  // emoji: two columns
  };
  for (const Case& c : cases) {
    CellLine column = NameColumnCells(c.Name);
    EXPECT_EQ(ShownText(column), c.Shown) << "name: " << c.Name;
    EXPECT_EQ(column.Characters.size(), 13u) << "name: " << c.Name;
    EXPECT_EQ(column.Texts.size(), 13u) << "name: " << c.Name;
  }
}

TEST_F(DisplayNameTest, CellsOfDoubleWidthCharactersComeInPairs) {
  CellLine column = NameColumnCells("日本.txt");
  EXPECT_EQ(column.Characters, "????     .txt");
  EXPECT_EQ(column.Texts[0].Kind, CellKind::WideLeft);
  EXPECT_EQ(std::string(column.Texts[0].Bytes, column.Texts[0].Length), "日");
  EXPECT_EQ(column.Texts[1].Kind, CellKind::WideRight);
  EXPECT_EQ(column.Texts[2].Kind, CellKind::WideLeft);
  EXPECT_EQ(column.Texts[3].Kind, CellKind::WideRight);
  EXPECT_EQ(column.Texts[4].Kind, CellKind::Plain);
  CellLine combined = NameColumnCells("e\xCC\x81");
  EXPECT_EQ(combined.Characters.substr(0, 1), "e") << "the base stands in for the sequence";
  EXPECT_EQ(combined.Texts[0].Kind, CellKind::Narrow);
}

TEST_F(DisplayNameTest, NotInItsOwnScriptNamesStayInCodePage437) {
  FakeSetOwnScript(false);
  struct Case {
    std::string Name;
    std::string Column;
  };
  const Case cases[] = {
      {"caf\xC3\xA9.txt", "caf\x82     .txt"},
      {"日本.txt", "??       .txt"},  // one "?" per character
      {"Ελληνικά.doc", "???????? .doc"},
      {"backup-2024-01-01.tar.gz", "back~1.tar.gz"},
  };
  for (const Case& c : cases) {
    CellLine column = NameColumnCells(c.Name);
    EXPECT_EQ(column.Characters, c.Column) << "name: " << c.Name;
    EXPECT_TRUE(column.AllPlain()) << "name: " << c.Name;
  }
}

TEST_F(DisplayNameTest, FitToColumnPadsOrCutsInTheMiddle) {
  EXPECT_EQ(FitToColumn("0: buffer empty", 18), "0: buffer empty   ");
  EXPECT_EQ(FitToColumn("12345678901234567890", 18), "12345~901234567890");
  EXPECT_EQ(FitToColumn("123456789012345678", 18), "123456789012345678");
}

}  // namespace
