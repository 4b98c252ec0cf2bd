/*
 * Tests for the directory list: each test makes a TemporaryTree the current directory or injects
 * search entries, runs ReadDirectory, ChangeDirectory or ChangeDrive, and checks the recorded
 * screen cells, showings and ListedNames order. FrameFirstThenACountThatMoves and
 * EscLeavesALongReadingAtOnce set a per-entry search pace and queued keys so the Listing timing
 * can be checked to the millisecond. ChangeDirectoryTest maps drive letters to tree directories so
 * the fallbacks to a drive root can be traced. ListProblems is expected to report nothing after
 * each listing.
 */
#include "picker/directory_list.h"
#include "platform/terminal/character_classes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <set>

#include "picker/list_moves.h"
#include "picker/picker_test_support.h"
#include "screen/text.h"

namespace {

using namespace picker_test;

// The window's left column for every test; all screen checks are offsets from it, the frame
// spanning L to L + 45.
constexpr int L = 30;

class DirectoryListTest : public ::testing::Test {
 protected:
  // Screen and settings are reset before Left is set, and the tree is made current last, so each
  // ReadDirectory reads the tree's own directory.
  void SetUp() override {
    ResetScreenAndSettings();
    state_.Left = L;
    fs::current_path(tree_.Path());
  }
  // The list row of window row r as drawn, without its two edge cells.
  std::string RowOnScreen(int row) const { return FakeText(L + 2, L + 43, 6 + row); }
  // Reads positions 1 to Count; with Count 0 the placeholder entry is not included and the vector
  // is empty.
  std::vector<std::string> ListedNames() const {
    std::vector<std::string> names;
    for (int p = 1; p <= state_.Count; ++p) names.push_back(state_.EntryList[p - 1].Name);
    return names;
  }

  TemporaryTree tree_;
  PickerState state_{};
};

// Only files count in the totals: two files of 10 and 20 bytes give "2 file(s) 30 bytes", while
// Count is 4 because the tree is not a drive root and ".." stays.
TEST_F(DirectoryListTest, FrameShowsPathAndTotals) {
  tree_.MakeFile("a.txt", 10);
  tree_.MakeFile("b.txt", 20);
  tree_.MakeDirectory("sub");
  ReadDirectory(state_);
  std::string top = "\xC9\xB5" + PadRight(tree_.Path() + "/*.*\xC6", 43, '\xCD') + "\xBB";
  // When the path fills PathStart's 39 columns, the "/" that DrawPathLine appends falls past the
  // cut, so the expectation becomes the first 39 characters followed directly by the pattern.
  if (tree_.Path().size() >= 39)
    top = "\xC9\xB5" + PadRight(tree_.Path().substr(0, 39) + "*.*\xC6", 43, '\xCD') + "\xBB";
  EXPECT_EQ(FakeText(L, L + 45, 6), top);
  EXPECT_EQ(FakeText(L, L + 21, 21),
            "\xC8\xB5"
            "2 file(s) 30 bytes\xC6\xCD");
  EXPECT_EQ(FakeChar(L + 45, 21), 0xBC);
  EXPECT_EQ(FakeAttr(L + 1, 6), Attr(3, 8));
  EXPECT_EQ(FakeAttr(L - 1, 7), 0) << "shadow";
  EXPECT_EQ(state_.Count, 4);  // "..", sub, a.txt, b.txt
}

TEST_F(DirectoryListTest, LongPathShowsItsFirst39CharactersThenThePattern) {
  std::string deep = tree_.MakeDirectory("a-directory-name-of-some-length/and-another-one");
  fs::current_path(deep);
  ReadDirectory(state_);
  ASSERT_GT(deep.size(), 39u);
  EXPECT_EQ(FakeText(L + 2, L + 44, 6), PadRight(deep.substr(0, 39) + "*.*\xC6", 43, '\xCD'));
}

TEST_F(DirectoryListTest, RootPathGetsNoSecondSlash) {
  fs::current_path("/");
  ReadDirectory(state_);
  EXPECT_EQ(FakeText(L + 2, L + 7, 6), "/*.*\xC6\xCD");
}

// Five files of 1234 bytes each give "5 file(s) 6170 bytes"; ".." shows the stamp set on the
// tree's directory, and row 7 stays blank because Count 6 is below the list's rows.
TEST_F(DirectoryListTest, RowsOfRealEntries) {
  std::string sub = tree_.MakeDirectory("sub");
  for (const char* name : {"README.TXT", "makefile", "A.B", "a-very-long-file-name.txt", "caf\xC3\xA9.txt"}) {
    tree_.MakeFile(std::string("sub/") + name, 1234);
    SetStamp(sub + "/" + name, 1991, 3, 5, 14, 7);
  }
  SetStamp(tree_.Path(), 1999, 1, 9, 23, 59);  // what ".." shows
  fs::current_path(sub);
  ReadDirectory(state_);
  // Files sort by their lower-cased names, so "a-ve~name.txt" comes before "A.B": '-' (0x2D) is
  // below '.' (0x2E).
  const char* const rows[] = {
      "..               <DIR>   9 Jan 99  11:59pm", "a-ve~name.txt     1234   5 Mar 91   2:07pm",
      "A        .B       1234   5 Mar 91   2:07pm", "caf\x82     .txt     1234   5 Mar 91   2:07pm",
      "makefile          1234   5 Mar 91   2:07pm", "README   .TXT     1234   5 Mar 91   2:07pm",
  };
  for (int row = 1; row <= 6; ++row) EXPECT_EQ(RowOnScreen(row), rows[row - 1]) << "row " << row;
  // Row 1 is highlighted, so its edge cell holds the right-pointing marker instead of a space.
  EXPECT_EQ(FakeText(L + 1, L + 44, 7).front(), '\x10');
  EXPECT_EQ(FakeAttr(L + 2, 8), AttributeOf(ColourTable[ColourText], ColourTable[ColourPanel]))
      << "a file, plain";
  EXPECT_EQ(RowOnScreen(7), std::string(42, ' '));
  EXPECT_EQ(FakeText(L + 1, L + 22, 21),
            "\xB5"
            "5 file(s) 6170 bytes\xC6");
}

// On a UTF-8 terminal the cells carry the names in their own script; the
// highlight, plain rows and the rows moved by scrolling keep them.
TEST_F(DirectoryListTest, RowsInTheCellMemoryShowNamesInTheirOwnScript) {
  // The last name is not valid UTF-8; it is still listed, its bad bytes shown as question marks in
  // row 2.
  const char* const names[] = {"日本語.txt", "Ελληνικά.doc", "e\xCC\x81te\xCC\x81.txt", "😀smile.png",
                               "bad\xFF\xFEname"};
  for (const char* name : names) {
    tree_.MakeFile(name, 5);
    SetStamp(tree_.Path(name), 1991, 3, 5, 14, 7);
  }
  // Twenty more names sorted after the five, so the list runs past the window and LineDown has to
  // scroll.
  for (int i = 0; i < 20; ++i)
    tree_.MakeFile("\xF5" + std::to_string(10 + i));  // sorted last; enough to scroll
  ReadDirectory(state_);
  auto shownRow = [](int windowRow) { return FakeTextUtf8(L + 2, L + 43, 6 + windowRow); };
  const std::string rows[] = {
      "..               <DIR>",  // ".." first, then by the folded bytes
      "bad??name            5   5 Mar 91   2:07pm",
      "e\xCC\x81te\xCC\x81      .txt        5   5 Mar 91   2:07pm",
      "Ελληνικά .doc        5   5 Mar 91   2:07pm",
      "日本語   .txt        5   5 Mar 91   2:07pm",
      "😀smile  .png        5   5 Mar 91   2:07pm",
  };
  EXPECT_EQ(shownRow(1).substr(0, rows[0].size()), rows[0]);
  for (int row = 2; row <= 6; ++row) EXPECT_EQ(shownRow(row), rows[row - 1]) << "row " << row;
  EXPECT_EQ(FakeChar(L + 2, 11), '?') << "a double-width character's cells hold stand-ins";
  // Down to the bottom row and one further: rows 8-19 move up as a block.
  for (int i = 0; i < 14; ++i) LineDown(state_);
  // After the one-row scroll, entry 6 sits on window row 5 and entry 5 on row 4, their script
  // cells carried with the moved block.
  EXPECT_EQ(shownRow(5), rows[5]) << "moved up by the scroll";
  EXPECT_EQ(shownRow(4), rows[4]);
  EXPECT_EQ(ListProblems(state_), "");
  // Reading the same directory again without own-script cells shows the plain code-page row.
  FakeSetOwnScript(false);
  ReadDirectory(state_);
  EXPECT_EQ(FakeText(L + 2, L + 14, 11), "???      .txt") << "not UTF-8: code page 437 as before";
  EXPECT_EQ(FakeTextUtf8(L + 2, L + 14, 11), "???      .txt");
}

TEST_F(DirectoryListTest, InjectedNamesAndSizesKeepTheLayout) {
  // Injected entries come only from the search, not from disk; together with ".." they fill rows 1
  // to 4.
  FakeAddSearchEntry(Injected("big.dat", 123456789, Stamp(1991, 3, 5, 14, 7)));
  FakeAddSearchEntry(Injected("clear\x1B[2J\r\nme", 1, Stamp(1991, 3, 5, 26, 7)));
  FakeAddSearchEntry(Injected("huge.iso", 5046586573ull, Stamp(1991, 3, 5, 14, 7)));
  ReadDirectory(state_);
  EXPECT_EQ(RowOnScreen(2), "big      .dat 123456789   5 Mar 91   2:07p");
  EXPECT_EQ(RowOnScreen(3), "clear?[2J??me        1   5 Mar 91   2:07am");
  EXPECT_EQ(RowOnScreen(4), "huge     .iso     4.7G   5 Mar 91   2:07pm");
  // 123456789 + 1 + 5046586573 = 5170043363: the total stays in full digits even though the row
  // shortens the size to 4.7G.
  EXPECT_EQ(FakeText(L + 1, L + 29, 21),
            "\xB5"
            "3 file(s) 5170043363 bytes\xC6\xCD")
      << "the total always in digits";
}

// Expected order traced: ".." first; "10.txt" because '1' is below any letter; directories
// upper-cased (ALPHA, DOCS, DOCS, ZETA) before "_x" since 'Z' is 0x5A and '_' is 0x5F; files
// lower-cased after; ties such as Docs/docs and README/readme go by the real bytes, capital first.
TEST_F(DirectoryListTest, SortPutsDirectoriesFirstAndTiesByBytes) {
  for (const char* name : {"b.txt", "A.txt", "readme", "README", "_x", "10.txt", "\xC3\xA9t\xC3\xA9"})
    tree_.MakeFile(name);
  for (const char* name : {"Zeta", "alpha", "Docs", "docs"}) tree_.MakeDirectory(name);
  ReadDirectory(state_);
  std::vector<std::string> expected = {"..", "10.txt", "alpha", "Docs",   "docs",   "Zeta",
                                       "_x", "A.txt",  "b.txt", "README", "readme", "\xC3\xA9t\xC3\xA9"};
  EXPECT_EQ(ListedNames(), expected);
}

// Directories beginning with a letter of any script come before the files
// beginning with one; "..", digits and punctuation keep their PC places.
TEST_F(DirectoryListTest, SortPutsDirectoriesOfEveryScriptBeforeTheFiles) {
  struct Case {
    const char* Name;
    bool Directory;
  };
  const Case listed[] = {
      {"#hash", false},
      {"..", true},
      {"9lives", true},
      {"alpha", true},
      {"Zeta", true},
      {"\u00C4rger", true},
      {"\u00E4rger-2", true},
      {"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1", true},
      {"\u041F\u0430\u043F\u043A\u0430", true},
      {"\u05EA\u05D9\u05E7\u05D9\u05D9\u05D4", true},
      {"\u65E5\u672C\u8A9E", true},
      {"\uD55C\uAE00", true},
      {"_tools", true},
      {"_x", false},
      {"apple.txt", false},
      {"Zebra", false},
      {"\u00E4rger.txt", false},
      {"\u00C9t\u00E9.txt", false},
      {"\u03A9mega.txt", false},
      {"\u6587\u66F8.txt", false},
      {"~tilde", false},
      {"\u2605star", false},
      {"\U0001F600.png", false},
  };
  fs::current_path(tree_.MakeDirectory("scripts"));
  tree_.MakeDirectory("scripts/sub");
  fs::current_path(tree_.Path("scripts/sub"));
  // Made in reverse so that a search returning creation order would not already be sorted.
  for (size_t i = std::size(listed); i-- > 0;) {  // made in the reverse order
    // ".." is listed by the reading itself; it cannot be made.
    if (std::string(listed[i].Name) == "..") continue;
    if (listed[i].Directory) tree_.MakeDirectory(std::string("scripts/sub/") + listed[i].Name);
    else tree_.MakeFile(std::string("scripts/sub/") + listed[i].Name);
  }
  ReadDirectory(state_);
  std::vector<std::string> expected;
  for (const Case& c : listed) expected.push_back(c.Name);
  EXPECT_EQ(ListedNames(), expected);
}

// All three names fold to the same key, so only the real bytes order them: 'E' and 'R' come before
// 'e' and 'r', giving README, ReadMe, readme whatever order the search returned.
TEST_F(DirectoryListTest, OrderDoesNotDependOnTheSearchOrder) {
  fs::current_path(tree_.MakeDirectory("empty"));
  for (const char* name : {"readme", "README", "ReadMe"}) FakeAddSearchEntry(Injected(name, 1, 0));
  ReadDirectory(state_);
  std::vector<std::string> first = ListedNames();
  FakeReset();
  SetColours();
  for (const char* name : {"ReadMe", "readme", "README"}) FakeAddSearchEntry(Injected(name, 1, 0));
  ReadDirectory(state_);
  EXPECT_EQ(ListedNames(), first);
  EXPECT_EQ(first, (std::vector<std::string>{"..", "README", "ReadMe", "readme"}));
}

// A failing FindFirst ends the reading as if the directory were done: Count stays 0, the blank
// placeholder is highlighted on row 1, rows 2 to 14 are empty and the totals read zero.
TEST_F(DirectoryListTest, NothingReadShowsTheBlankPlaceholder) {
  FakeFail(FakeOperation::FindFirst, ErrorDriveNotReady);
  ReadDirectory(state_);
  EXPECT_EQ(state_.Count, 0);
  EXPECT_EQ(FakeText(L + 1, L + 44, 7), "\x10" + std::string(42, ' ') + "\x11");
  EXPECT_EQ(FakeAttr(L + 2, 7), Attr(4, 5));
  for (int row = 2; row <= 14; ++row) EXPECT_EQ(FakeText(L + 1, L + 44, 6 + row), std::string(44, ' '));
  EXPECT_EQ(FakeText(L + 1, L + 20, 21),
            "\xB5"
            "0 file(s) 0 bytes\xC6\xCD");
  EXPECT_EQ(ListProblems(state_), "");
}

// Names made so that the search's order is not the sorted one: a cap
// applied before sorting would show as missing names in the middle.
TEST_F(DirectoryListTest, EveryEntryIsListedSortedAndTotalled) {
  // Two sizes are tried; 2000 entries exceed StepEntries, so the keyboard is looked at inside a
  // run as well.
  for (int total : {351, 2000}) {
    std::string directory = tree_.MakeDirectory("many-" + std::to_string(total));
    fs::current_path(directory);
    std::vector<std::string> expected = {".."};
    uint64_t bytes = 0;
    for (int i = 0; i < total; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "file%04d", (i * 7919) % total);
      // MakeFile takes a path relative to the tree, hence the directory with the tree's prefix and
      // its slash cut off.
      tree_.MakeFile(directory.substr(tree_.Path().size() + 1) + "/" + name, static_cast<size_t>(i % 7));
      expected.push_back(name);
      bytes += static_cast<uint64_t>(i % 7);
    }
    // Every name is a lower-case "fileNNNN", so a plain byte sort equals the picker's order; ".."
    // stays at the front.
    std::sort(expected.begin() + 1, expected.end());
    ReadDirectory(state_);
    EXPECT_EQ(state_.Count, total + 1) << total;
    EXPECT_EQ(ListedNames(), expected) << total;
    std::string totals =
        "\xB5" + IntText(total) + " file(s) " + IntText(static_cast<int64_t>(bytes)) + " bytes\xC6";
    EXPECT_EQ(FakeText(L + 1, L + static_cast<int>(totals.size()), 21), totals) << total;
    EXPECT_EQ(ListProblems(state_), "") << total;
  }
}

// The order as it was defined before the list was kept compactly: each
// name folded whole (a directory's upper-cased, a file's lower-cased,
// letters of every script; one beginning with a letter beyond ASCII right
// after the ASCII letters of its kind), compared as strings, ties by the
// real bytes.
std::vector<std::string> ReferenceOrder(std::vector<std::pair<std::string, bool>> entries) {
  auto folded = [](const std::pair<std::string, bool>& entry) {
    const auto& [name, directory] = entry;
    std::string key;
    if (!name.empty() && static_cast<unsigned char>(name[0]) >= 0x80 && StartsWithLetter(name))
      key = directory ? "Z\xFF" : "z\xFF";
    AppendFoldedCase(key, name, directory);
    return key;
  };
  // A stable sort on the folded key, with ties broken by the real bytes, is the order SortEntries
  // must match.
  std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
    int byKey = folded(a).compare(folded(b));
    return byKey != 0 ? byKey < 0 : a.first < b.first;
  });
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.first);
  return names;
}

// Names of every kind the order has rules for, in a list long enough to be
// sorted on several threads: the same order as before.
TEST_F(DirectoryListTest, LongListsKeepTheOrder) {
  // A fixed seed makes the same 30000 names on every run.
  std::mt19937 random(23);
  const std::string letters = "aAzZmM_09.-~\x7F\x80\xC3\xA9\xFF";
  std::set<std::string> names;
  std::vector<std::pair<std::string, bool>> entries = {{"..", true}};
  while (names.size() < 30000) {
    std::string name;
    for (size_t length = 1 + random() % 6; name.size() < length;) name += letters[random() % letters.size()];
    // Names beginning with '.' are skipped, and the set drops duplicates, so every injected name
    // is unique.
    if (name[0] == '.' || !names.insert(name).second) continue;
    bool directory = random() % 4 == 0;
    entries.push_back({name, directory});
    FakeAddSearchEntry(Injected(name, 1, 0, directory ? AttributeDirectory : AttributeArchive));
  }
  fs::current_path(tree_.MakeDirectory("empty"));
  ReadDirectory(state_);
  EXPECT_EQ(ListedNames(), ReferenceOrder(entries));
  EXPECT_EQ(ListProblems(state_), "");
}

// A quick reading shows nothing until the names are there: they go out
// with the frame in one pass. One that lasts shows the frame after 20 ms,
// the directory on its top frame, with a count on the bottom frame that
// then moves about every 100 ms, then says what follows; the totals then
// replace it.
TEST_F(DirectoryListTest, FrameFirstThenACountThatMoves) {
  tree_.MakeFile("old.txt");
  size_t before = FakeShowings().size();
  ReadDirectory(state_);  // an earlier list in the window
  EXPECT_EQ(FakeShowings().size(), before) << "a quick reading shows nothing on its way";
  // With old.txt and "..", 349 injected names make 351 entries; at 1 ms each the reading lasts 351
  // ms.
  for (int i = 0; i < 349; ++i) FakeAddSearchEntry(Injected("f" + std::to_string(i), 1, 0));
  FakeSetSearchPace(1);  // 1 ms per entry: 351 entries take 351 ms
  before = FakeShowings().size();
  ReadDirectory(state_);
  const std::vector<FakeShowing>& shown = FakeShowings();
  // Six showings: counts at 20, 120, 220 and 320 ms (ShownAt starts 80 ms back, so the first count
  // comes after 20 ms), then the sort line, then the alike-names line.
  ASSERT_EQ(shown.size() - before, 6u);
  auto row = [&](size_t showing, int screenRow) {
    // Each showing is a whole 80-column screen; (row - 1) * 80 + L - 1 is column L of that row,
    // and 46 cells span the frame.
    return shown[before + showing].Screen.substr((screenRow - 1) * 80 + L - 1, 46);
  };
  std::string path = tree_.Path().substr(0, 39);
  for (int windowRow = 1; windowRow <= ListRows; ++windowRow)
    EXPECT_EQ(row(0, 6 + windowRow), "\xBA" + std::string(44, ' ') + "\xBA") << "the old list is gone";
  const char* const counts[] = {"20", "120", "220", "320"};
  for (size_t i = 0; i < 4; ++i) {
    std::string text = std::string("Reading... ") + counts[i] + " entries";
    EXPECT_EQ(row(i, 21).substr(0, text.size() + 3), "\xC8\xB5" + text + "\xC6") << i;
    EXPECT_EQ(row(i, 6).substr(0, 2 + path.size()), "\xC9\xB5" + path) << "the directory while it is read";
    if (i > 0) {
      EXPECT_EQ(shown[before + i].AtMilliseconds - shown[before + i - 1].AtMilliseconds, 100) << i;
    }
  }
  EXPECT_EQ(row(4, 21).substr(0, 23), "\xC8\xB5Sorting 351 names...\xC6");
  EXPECT_EQ(row(5, 21).substr(0, 32), std::string("\xC8\xB5") + "Finding names shown alike...\xC6\xCD");
  // 350 files: the 349 injected of 1 byte each and old.txt, which adds no bytes.
  std::string totals = std::string("\xC8\xB5") + "350 file(s) 349 bytes\xC6";
  EXPECT_EQ(FakeText(L, L + 45, 21), totals + std::string(21, '\xCD') + "\xBC")
      << "the totals as before, the rest of the frame whole";
  EXPECT_EQ(ListProblems(state_), "");
}

// Esc while a long directory is read, sorted or searched closes the picker
// within a look at the keyboard (every 20 ms), as Esc in the list does.
TEST_F(DirectoryListTest, EscLeavesALongReadingAtOnce) {
  // Both times fall within the 351 ms reading; each must end within one 20 ms look of the key.
  for (int escAt : {50, 300}) {
    for (int i = 0; i < 349; ++i) FakeAddSearchEntry(Injected("f" + std::to_string(i), 1, 0));
    FakeSetSearchPace(1);
    int64_t start = ClockMilliseconds();
    FakeQueueKey(KeyEscape, 1, escAt);
    state_.Done = false;
    // A non-empty Result shows that leaving really clears it.
    state_.Result = "unchanged";
    ReadDirectory(state_);
    EXPECT_TRUE(state_.Done) << escAt;
    EXPECT_EQ(state_.Result, "") << escAt;
    EXPECT_LE(ClockMilliseconds() - start, escAt + 20) << "left within a look at the keyboard";
    // No events left means TakeEscape took the Esc out of the type-ahead buffer.
    EXPECT_EQ(FakePendingScriptEvents(), 0u) << "the Esc is taken";
  }
}

class ChangeDirectoryTest : public DirectoryListTest {
 protected:
  void SetUp() override {
    DirectoryListTest::SetUp();
    tree_.MakeDirectory("drive-d/sub");
    tree_.MakeDirectory("drive-e/inner");
    tree_.MakeFile("drive-e/inner/e.txt");
    // Drive C is "/", D and E are tree directories; the tests start in drive-d/sub, so D's root is
    // the fallback.
    FakeSetDrives({{'C', "/", 0, 0}, {'D', tree_.Path("drive-d"), 0, 0}, {'E', tree_.Path("drive-e"), 0, 0}});
    fs::current_path(tree_.Path("drive-d/sub"));
  }
  std::string Current() const { return fs::current_path().string(); }
};

TEST_F(ChangeDirectoryTest, EntersTheDirectoryAndReadsIt) {
  ChangeDirectory(state_, tree_.Path("drive-e/inner"));
  EXPECT_EQ(Current(), tree_.Path("drive-e/inner"));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "e.txt"}));
}

TEST_F(ChangeDirectoryTest, EmptyPathReadsTheSameDirectoryWithTheHighlightOnRow1) {
  ReadDirectory(state_);
  state_.Cursor = state_.CursorRow = 1;
  ChangeDirectory(state_, "");
  EXPECT_EQ(Current(), tree_.Path("drive-d/sub"));
  EXPECT_EQ(state_.CursorRow, 1);
  EXPECT_EQ(ListProblems(state_), "");
}

TEST_F(ChangeDirectoryTest, FailuresFallBackToTheRootOfTheDriveThatWasCurrent) {
  struct Case {
    const char* Name;
    std::function<void(PickerState&)> Change;
  };
  // Each case starts in drive-d/sub and must end at D's root: 'A' has no mapped root, so DriveRoot
  // fails and ErrorInvalidDrive is used; 'q' & ~0x20 gives 'Q', drive 17, also unmapped.
  const Case cases[] = {
      {"no such directory", [](PickerState& s) { ChangeDirectory(s, "no-such-directory"); }},
      {"a file", [this](PickerState& s) { ChangeDirectory(s, tree_.MakeFile("drive-d/sub/plain")); }},
      {"refused change",
       [](PickerState& s) {
         FakeFail(FakeOperation::ChangeDirectory, ErrorAccessDenied);
         ChangeDirectory(s, "..");
       }},
      {"drive A", [](PickerState& s) { ChangeDrive(s, 'A'); }},
      {"unassigned drive", [](PickerState& s) { ChangeDrive(s, 'q'); }},
  };
  for (const Case& c : cases) {
    fs::current_path(tree_.Path("drive-d/sub"));
    c.Change(state_);
    EXPECT_EQ(Current(), tree_.Path("drive-d")) << c.Name;
    EXPECT_EQ(ListProblems(state_), "") << c.Name;
  }
}

// At a drive root AtDriveRoot is true, so ".." is dropped; with sub removed the root lists nothing
// and the placeholder shows.
TEST_F(ChangeDirectoryTest, ADriveRootListsNoParent) {
  ChangeDrive(state_, 'D');
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"sub"}));
  fs::remove(tree_.Path("drive-d/sub"));
  ChangeDrive(state_, 'D');
  EXPECT_EQ(state_.Count, 0) << "an empty drive root shows the blank bar";
  EXPECT_EQ(FakeText(L + 1, L + 44, 7), "\x10" + std::string(42, ' ') + "\x11");
  EXPECT_EQ(FakeText(L + 1, L + 20, 21),
            "\xB5"
            "0 file(s) 0 bytes\xC6\xCD");
  ChangeDirectory(state_, tree_.Path("drive-e/inner"));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"..", "e.txt"})) << "below a root, \"..\" stays";
}

// A name such as "e:" goes to ChangeDirectory as a path and is entered by name, not taken as a
// drive.
TEST_F(ChangeDirectoryTest, ListedNameIsEnteredByNameEvenWhenItLooksLikeADrive) {
  std::string odd = tree_.MakeDirectory("drive-d/sub/e:");
  ChangeDirectory(state_, "e:");
  EXPECT_EQ(Current(), odd);
}

// 'e' & ~0x20 is 'E', and 'E' - 'A' + 1 is 5 for either case.
TEST_F(ChangeDirectoryTest, DriveLettersOfEitherCaseEnterTheDriveRoot) {
  for (char letter : {'E', 'e'}) {
    fs::current_path(tree_.Path("drive-d/sub"));
    ChangeDrive(state_, letter);
    EXPECT_EQ(Current(), tree_.Path("drive-e")) << letter;
  }
}

// Entering the removed directory fails in TryEnter, so FallBackToRoot enters D's root.
TEST_F(ChangeDirectoryTest, ListedDirectoryThatVanishedFallsBackToTheRoot) {
  tree_.MakeDirectory("drive-d/sub/gone");
  ReadDirectory(state_);
  fs::remove(tree_.Path("drive-d/sub/gone"));
  ChangeDirectory(state_, "gone");
  EXPECT_EQ(Current(), tree_.Path("drive-d"));
}

// A directory that vanished under the picker has no name any more, so its
// drive is unknown: the reading falls back to the root of C:.
TEST_F(ChangeDirectoryTest, CurrentDirectoryThatVanishedFallsBackToTheRootOfC) {
  ReadDirectory(state_);
  fs::remove(tree_.Path("drive-d/sub"));
  ChangeDirectory(state_, "");  // reading it again
  EXPECT_EQ(Current(), "/");
  EXPECT_EQ(ListProblems(state_), "");
}

TEST_F(ChangeDirectoryTest, RootThatCannotBeEnteredEitherStopsTheProgram) {
  // Two failures: the change to ".." and then the root fallback both fail, so FallBackToRoot stops
  // the run with the second code, which RunUntilEnd records.
  FakeFail(FakeOperation::ChangeDirectory, ErrorDriveNotReady, 2);
  FakeProgramEnd end = RunUntilEnd([this] { ChangeDirectory(state_, ".."); });
  EXPECT_TRUE(end.RuntimeError);
  EXPECT_EQ(end.ExitCode, ErrorDriveNotReady);
}

}  // namespace
