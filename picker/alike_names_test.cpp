#include "picker/alike_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "platform/fake_platform.h"

namespace {

class AlikeNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeReset(); }
  void TearDown() override { FakeReset(); }
};

std::vector<DirEntry> Listing(const std::vector<std::string>& names) {
  std::vector<DirEntry> entries;
  for (const std::string& name : names) entries.push_back({AttributeArchive, 0, 0, name});
  return entries;
}

// One listing, and what each of its names shows in the 13-column name column.
struct CutCase {
  const char* What;
  std::vector<std::string> Names;
  std::vector<std::string> Shown;
  bool OwnScript = true;  // false: a terminal that is not UTF-8 (LANG=C)
};

// Names that the plain middle cut (the first 4 columns, "~", the last 8)
// would show alike keep their extension whole at the end, and the part in
// which they differ, with as much of their start as fits; the others keep
// the plain cut.
const CutCase AlikeCuts[] = {
    {"differing at the start: the plain cut",
     {"alpha-project-notes.txt", "omega-project-notes.txt", "delta-project-notes.txt"},
     {"alph~otes.txt", "omeg~otes.txt", "delt~otes.txt"}},
    {"differing at the end: the plain cut",
     {"backup-2024-01-01.tar.gz", "backup-2024-01-02.tar.gz", "backup-2024-01-03.tar.gz"},
     {"back~1.tar.gz", "back~2.tar.gz", "back~3.tar.gz"}},
    {"a word in the middle",
     {"report-draft-v1.docx", "report-final-v1.docx"},
     {"r~draft~.docx", "r~final~.docx"}},
    {"version numbers whole",
     {"linux-6.1.55-amd64.tar.xz", "linux-6.10.1-amd64.tar.xz", "linux-6.2.16-amd64.tar.xz"},
     {"li~6.1.55~.xz", "li~6.10.1~.xz", "li~6.2.16~.xz"}},
    {"brackets and spaces",
     {"Quarterly Report 2023 (final).pdf", "Quarterly Report 2024 (final).pdf",
      "Quarterly Report 2024 (draft).pdf"},
     {"Qua~2023~.pdf", "Qua~2024~.pdf", "Quar~aft).pdf"}},  // the last alike with none
    {"a date among words",
     {"Meeting notes 2024-03-01 project-alpha.md", "Meeting notes 2024-03-08 project-alpha.md"},
     {"Meetin~01~.md", "Meetin~08~.md"}},
    {"four alike but for a number",
     {"IMG_2024_0001_final.jpg", "IMG_2024_0002_final.jpg", "IMG_2024_0003_final.jpg",
      "IMG_2024_0004_final.jpg"},
     {"IMG~0001~.jpg", "IMG~0002~.jpg", "IMG~0003~.jpg", "IMG~0004~.jpg"}},
    {"three alike, one of another cut",
     {"scan-0001-page-one.png", "scan-0002-page-one.png", "scan-0003-page-one.png", "scan-of-a-receipt.png"},
     {"sca~0001~.png", "sca~0002~.png", "sca~0003~.png", "scan~eipt.png"}},
    {"three alike, each pair apart somewhere else in a long middle",
     {"project-A-long-middle-part-1-final.txt", "project-B-long-middle-part-1-final.txt",
      "project-A-long-middle-part-2-final.txt"},
     {"p~A-long~.txt", "p~B-long~.txt", "p~part-2~.txt"}},
    {"three alike beyond ASCII, each pair apart somewhere else",
     {"Отчёт за март 2024 года итог.docx", "Отчёт за июнь 2024 года итог.docx",
      "Отчёт за март 2025 года итог.docx"},
     {"О~март ~.docx", "О~июнь ~.docx", "О~ 2025~.docx"}},
    {"a difference far from both ends",
     {"aaaaaaaaaaaaXbbbbbbbbbbbbb.txt", "aaaaaaaaaaaaYbbbbbbbbbbbbb.txt"},
     {"aaaaaa~X~.txt", "aaaaaa~Y~.txt"}},
    {"alike over a long end, apart at the start: the plain cut",
     {"x-a-very-long-common-end.txt", "y-a-very-long-common-end.txt"},
     {"x-a-~-end.txt", "y-a-~-end.txt"}},
    {"wide characters at the cut",
     {"日本語のドキュメント第一版.txt", "日本語のドキュメント第二版.txt"},
     {"日本~一版.txt", "日本~二版.txt"}},
    {"wide characters: the difference between the ends",
     {"写真-2024年1月-東京.jpg", "写真-2024年2月-東京.jpg"},
     {"写真~1月~.jpg", "写真~2月~.jpg"}},
    {"a name that reads like the cut of another",
     {"repo~-v1.docx", "report-draft-v1.docx"},
     {"repo~-v1.docx", "r~rt-dr~.docx"}},
    {"one name longer by an ending",
     {"notes-on-the-meeting.md", "notes-on-the-meeting.md.bak"},
     {"note~eting.md", "note~g.md.bak"}},
    {"LANG=C: alike, apart in ASCII: 13 columns, the extension whole",
     {"Отчёт 1 за март.docx", "Отчёт 2 за март.docx", "Отчёт 3 за июнь.docx"},
     {"????? 1~.docx", "????? 2~.docx", "????? 3~.docx"},
     false},
    {"LANG=C: apart only in characters shown as \"?\": the plain cut",
     {"Отчёт за март.docx", "Отчёт за июнь.docx"},
     {"????~???.docx", "????~???.docx"},
     false},
};

// Every name of a listing shows distinct in the name column, on the Last
// Tagged line (13 to 15 columns after "n: ", "nn: ", "nnn: ") and on the
// whole-name row.
TEST_F(AlikeNamesTest, CutsKeepTheNamesOfAListingApart) {
  for (const CutCase& c : AlikeCuts) {
    FakeSetOwnScript(c.OwnScript);
    std::vector<DirEntry> entries = Listing(c.Names);
    AlikeNames alike = FindAlikeNames(entries, static_cast<int>(entries.size()));
    for (size_t i = 0; i < c.Names.size(); ++i) {
      CellLine column = NameColumnCells(c.Names[i], &alike);
      EXPECT_EQ(ShownText(column), c.Shown[i]) << c.What << ": " << c.Names[i];
      EXPECT_EQ(column.Characters.size(), NameColumnWidth) << c.What << ": " << c.Names[i];
    }
    bool apart = std::string(c.What).find("\"?\"") == std::string::npos;
    for (size_t width : {13, 14, 15, 44}) {
      std::set<std::string> shown;
      for (const std::string& name : c.Names)
        shown.insert(ShownText(FitToColumns(ShownName(name), width, &alike)));
      if (apart) {
        EXPECT_EQ(shown.size(), c.Names.size()) << c.What << ": alike at width " << width;
      }
    }
  }
}

// Wider fields show more of the start.
TEST_F(AlikeNamesTest, WiderFieldsShowMoreOfTheStart) {
  std::vector<DirEntry> entries = Listing({"report-draft-v1.docx", "report-final-v1.docx"});
  AlikeNames alike = FindAlikeNames(entries, 2);
  EXPECT_EQ(ShownText(FitToColumns(ShownName("report-draft-v1.docx"), 15, &alike)), "rep~draft~.docx");
  EXPECT_EQ(ShownText(FitToColumns(ShownName("report-final-v1.docx"), 15, &alike)), "rep~final~.docx");
  EXPECT_EQ(ShownText(FitToColumns(ShownName("report-final-v1.docx"), 13, nullptr)), "repo~-v1.docx")
      << "without the listing, the plain cut";
  std::string longName = "a-very-long-common-start-X-and-a-very-long-common-end.txt";
  std::vector<DirEntry> two =
      Listing({longName, "a-very-long-common-start-Y-and-a-very-long-common-end.txt"});
  AlikeNames far = FindAlikeNames(two, 2);
  EXPECT_EQ(ShownText(FitToColumns(ShownName(longName), 44, &far)),
            "a-very-long-common-start-X-and-a-very-l~.txt");
}

// Only names that would show alike are found; 8.3 names, names that fit
// and names whose cuts differ take no part.
TEST_F(AlikeNamesTest, OnlyNamesThatShowAlikeAreFound) {
  std::vector<DirEntry> entries =
      Listing({"readme.txt", "README.TXT", "short", "backup-2024-01-01.tar.gz", "backup-2024-01-02.tar.gz",
               "report-draft-v1.docx", "report-final-v1.docx", "report-final-v2.docx", "ab~cd.txt"});
  AlikeNames alike = FindAlikeNames(entries, static_cast<int>(entries.size()));
  ASSERT_EQ(alike.size(), 1u);
  ASSERT_EQ(alike.count("repo~-v1.docx"), 1u);
  EXPECT_EQ(alike["repo~-v1.docx"].SharedStart, 7u);
  EXPECT_EQ(alike["repo~-v1.docx"].SharedEnd, 8u);
  EXPECT_TRUE(FindAlikeNames(entries, 0).empty()) << "only entries 1 to count";
}

// Names that show alike because of their stand-ins ("?") agree as shown.
TEST_F(AlikeNamesTest, StandInsCountAsShown) {
  std::vector<DirEntry> entries = Listing({"log\x01-2024-01-01-a.txt", "log\x02-2024-01-01-b.txt"});
  AlikeNames alike = FindAlikeNames(entries, 2);
  ASSERT_EQ(alike.count("log?~01-a.txt"), 0u) << "their plain cuts differ";
  entries = Listing({"log\x01-2024-01-01-a.txt", "log\x02-2024-02-01-a.txt"});
  alike = FindAlikeNames(entries, 2);
  ASSERT_EQ(alike.count("log?~01-a.txt"), 1u);
  EXPECT_EQ(alike["log?~01-a.txt"].SharedStart, 11u) << "the two stand-ins agree";
  EXPECT_EQ(ShownText(NameColumnCells(entries[0].Name, &alike)), "log?-~01~.txt");
  EXPECT_EQ(ShownText(NameColumnCells(entries[1].Name, &alike)), "log?-~02~.txt");
}

// A long listing finds the same groups and spans as each group measured
// alone: one of few groups (measured in one pass) and one of more groups
// than one pass takes (measured on several threads).
TEST_F(AlikeNamesTest, ALongListingFindsWhatItsGroupsFindAlone) {
  struct Case {
    int Groups, Names;
  };
  for (Case c : {Case{300, 100}, Case{1100, 20}}) {
    std::vector<std::string> all;
    AlikeNames expected;
    for (int group = 0; group < c.Groups; ++group) {
      std::vector<std::string> names;
      for (int i = 0; i < c.Names; ++i) {
        char name[80];
        std::snprintf(name, sizeof name, "n%04dmiddle%05de%04d.dat", group, i * (group % 7 + 1), group);
        names.push_back(name);
      }
      std::vector<DirEntry> alone = Listing(names);
      expected.merge(FindAlikeNames(alone, static_cast<int>(alone.size())));
      all.insert(all.end(), names.begin(), names.end());
    }
    std::vector<DirEntry> entries = Listing(all);
    AlikeNames alike = FindAlikeNames(entries, static_cast<int>(entries.size()));
    ASSERT_EQ(alike.size(), static_cast<size_t>(c.Groups));
    ASSERT_EQ(alike.size(), expected.size());
    for (const auto& [key, span] : expected) {
      ASSERT_EQ(alike.count(key), 1u) << key;
      EXPECT_EQ(alike[key].SharedStart, span.SharedStart) << key;
      EXPECT_EQ(alike[key].SharedEnd, span.SharedEnd) << key;
    }
  }
}

}  // namespace
