// Names in the picker end to end, on a real terminal read back through
// libvterm: names a plain middle cut would show alike told apart in the list
// and on the Last Tagged line with the highlighted entry's whole name above
// the frame, directories of several scripts sorted before the files, and
// names of every width with the frame and the columns right of the name in
// place. Upload, Zmodem opens the picker at column 30: the frame stands at
// columns 30 and 75, the name column at 32-44, the size column at 46-53 and
// the time column ends at 73; the whole-name row is row 5.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;  // ms: generous, for loaded machines
constexpr int Left = 30;     // the picker's left frame column
constexpr int Right = Left + 45;

void Settle(PtySession& session) { WaitForQuiet(session, 150, Wait); }

// A directory of its own, removed with all it holds.
struct Directory {
  fs::path Path;
  Directory() {
    Path = fs::canonical(fs::temp_directory_path()) / ("ph-names-" + std::to_string(std::random_device{}()));
    fs::create_directories(Path);
  }
  ~Directory() {
    std::error_code ignored;
    fs::remove_all(Path, ignored);
  }
  void MakeFile(const std::string& name) const { std::ofstream(Path / name, std::ios::binary) << "x"; }
  void MakeDirectory(const std::string& name) const { fs::create_directory(Path / name); }
};

// The picker of a Zmodem upload on a UTF-8 terminal, started in directory.
SessionHandle OpenPicker(const Directory& directory) {
  SessionOptions options;
  options.Arguments = {"UZ"};
  options.Environment["LC_ALL"] = "C.UTF-8";
  options.WorkingDirectory = directory.Path.string();
  SessionHandle session = StartSession(options);
  EXPECT_TRUE(WaitForText(*session, "Last Tagged:", Wait)) << ScreenText(*session);
  Settle(*session);
  return session;
}

// Esc leaves the picker (the session's end stops the program).
void Leave(PtySession& session) {
  SendKey(session, TerminalKey::Escape);
  EXPECT_TRUE(WaitForTextGone(session, "Last Tagged:", Wait)) << ScreenText(session);
}

// The text of cells first to last of a row; the second half of a
// double-width character adds nothing (libvterm marks it with the code ~0,
// which comes out as bytes that UTF-8 never holds).
std::string CellsText(const PtySession& session, int first, int last, int row) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    CellLook cell = CellAt(session, column, row);
    if (cell.Text.find('\xFF') != std::string::npos || cell.Text.empty()) continue;
    text += cell.Text;
  }
  return text;
}

// The frame at both ends of a list row, and what stands right of the name:
// a blank, the size of a one-byte file (or <DIR>), the date and the time.
void ExpectFrameInPlace(const PtySession& session, int row, bool directory, const std::string& what) {
  EXPECT_EQ(CellAt(session, Left, row).Text, "║") << what << "\n" << ScreenText(session);
  EXPECT_EQ(CellAt(session, Right, row).Text, "║") << what << "\n" << ScreenText(session);
  EXPECT_EQ(CellsText(session, 45, 53, row), directory ? "    <DIR>" : "        1") << what << "\n"
                                                                                    << ScreenText(session);
  EXPECT_EQ(CellAt(session, 73, row).Text, "m") << what << ": the last cell of the time\n"
                                                << ScreenText(session);
}

// The two report names and three dated backups: each highlighted in turn
// has its whole name above the frame; all five stay distinct in the list
// and on the Last Tagged line.
TEST(NamesEndToEnd, AlikeNamesAreToldApartAndTheHighlightedOneIsShownWhole) {
  Directory directory;
  const std::vector<std::string> names = {"backup-2024-01-01.tar.gz", "backup-2024-01-02.tar.gz",
                                          "backup-2024-01-03.tar.gz", "report-draft-v1.docx",
                                          "report-final-v1.docx"};
  for (const std::string& name : names) directory.MakeFile(name);
  SessionHandle session = OpenPicker(directory);
  const std::vector<std::string> listed = {"back~1.tar.gz", "back~2.tar.gz", "back~3.tar.gz", "r~draft~.docx",
                                           "r~final~.docx"};
  for (size_t i = 0; i < names.size(); ++i) {
    int row = 8 + static_cast<int>(i);
    SendKey(*session, TerminalKey::Down);
    ASSERT_TRUE(WaitUntil(
        *session,
        [&] {
          return CellsText(*session, Left + 1, Right - 1, 5) ==
                 names[i] + std::string(44 - names[i].size(), ' ');
        },
        Wait))
        << names[i] << "\n"
        << ScreenText(*session);
    EXPECT_EQ(CellsText(*session, Left + 2, Left + 14, row), listed[i]) << ScreenText(*session);
    EXPECT_EQ(CellAt(*session, Left + 1, row).Text, "►") << "highlighted: " << names[i];
    ExpectFrameInPlace(*session, row, false, names[i]);
  }
  // Tag the two reports: the Last Tagged line tells them apart too.
  SendKey(*session, TerminalKey::Up);
  SendBytes(*session, " ");
  ASSERT_TRUE(WaitForText(*session, "1: rep~draft~.docx", Wait)) << ScreenText(*session);
  SendBytes(*session, " ");
  ASSERT_TRUE(WaitForText(*session, "2: rep~final~.docx", Wait)) << ScreenText(*session);
  Leave(*session);
}

// Directories beginning with a letter of any script come before the files
// beginning with one; digits and punctuation keep their places.
TEST(NamesEndToEnd, DirectoriesOfEveryScriptComeBeforeTheFiles) {
  Directory directory;
  struct Listed {
    const char* Name;
    bool IsDirectory;
  };
  const Listed listed[] = {
      {"..", true},         {"9lives.txt", false}, {"alpha", true},      {"Zeta", true},
      {"Ärger", true},      {"Ελλάδα", true},      {"Почта", true},      {"日本語", true},
      {"_x.txt", false},    {"apple.txt", false},  {"zebra.txt", false}, {"été.txt", false},
      {"Ωmega.txt", false},
  };
  for (const Listed& entry : listed) {
    if (std::string(entry.Name) == "..") continue;
    if (entry.IsDirectory) directory.MakeDirectory(entry.Name);
    else directory.MakeFile(entry.Name);
  }
  SessionHandle session = OpenPicker(directory);
  for (size_t i = 0; i < std::size(listed); ++i) {
    int row = 7 + static_cast<int>(i);
    std::string name = CellsText(*session, Left + 2, Left + 14, row);
    name.erase(name.find_last_not_of(' ') + 1);
    std::string expected = listed[i].Name;
    if (expected.size() > 4 && expected.compare(expected.size() - 4, 4, ".txt") == 0) {
      // An 8.3 name: the base padded to 9 columns, then the extension.
      std::string base = expected.substr(0, expected.size() - 4);
      int columns = 0;
      for (unsigned char c : base) columns += (c & 0xC0) != 0x80;
      expected = base + std::string(9 - columns, ' ') + ".txt";
    }
    EXPECT_EQ(name, expected) << "row " << row << "\n" << ScreenText(*session);
    ExpectFrameInPlace(*session, row, listed[i].IsDirectory, listed[i].Name);
  }
  Leave(*session);
}

// Names of every width: the C library's widths, "?" for what it calls
// unprintable and for a zero-width character that joins nothing. Each name
// is highlighted in turn; its row, the rows below it and the whole-name row
// keep the frame and the columns right of the name in place.
TEST(NamesEndToEnd, NamesOfEveryWidthKeepTheFrameInPlace) {
  Directory directory;
  struct Named {
    std::string Name;
    std::string Column;
    std::string Whole = "";
  };
  // In the order of the list (all begin with a character beyond ASCII or a
  // letter; sorted by their bytes).
  const std::vector<Named> names = {
      {"a\u0378b\U000E0080.txt", "a?b?     .txt"},  // unassigned code points
      {"z\u200Bw\u2060.txt", "z?w?     .txt"},      // zero-width, joining nothing
      {"\u0915\u0962\u0915\u094D\u0937.txt",
       "\u0915\u0962\u0915\u094D\u0937      .txt"},  // Devanagari U+0962, virama
      {"\u0BA4\u0BAE\u0BBF\u0BB4\u0BCD.txt",
       "\u0BA4\u0BAE\u0BBF\u0BB4\u0BCD     .txt"},  // Tamil with a virama
      {"\u1112\u1161\u11AB\u1100\u1173\u11AF.txt",
       "\u1112\u1161\u11AB\u1100\u1173\u11AF     .txt"},        // decomposed Korean
      {"\u4DC0\u4DC1\u4DC2.txt", "\u4DC0\u4DC1\u4DC2   .txt"},  // hexagrams
      {"\U0001F1E9\U0001F1EA\U0001F1EF\U0001F1F5.txt",
       "\U0001F1E9\U0001F1EA\U0001F1EF\U0001F1F5     .txt"},  // flags
      {"\U0001F44D\U0001F3FD\u2764\uFE0F.png",
       "\U0001F44D\U0001F3FD\u2764\uFE0F    .png"},  // skin tone, variation selector
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467.png",
       "\U0001F468?\U0001F469?\U0001F467 .png"},  // a ZWJ sequence
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466-family-photo.png",
       "\U0001F468?~photo.png",  // wide characters at the cut
       "\U0001F468?\U0001F469?\U0001F467?\U0001F466-family-photo.png"},
  };
  for (const Named& named : names) directory.MakeFile(named.Name);
  SessionHandle session = OpenPicker(directory);
  auto rowOf = [&](const std::string& column) {
    for (int row = 7; row <= 20; ++row) {
      std::string text = CellsText(*session, Left + 2, Left + 14, row);
      if (text.rfind(column, 0) == 0) return row;
    }
    return 0;
  };
  for (const Named& named : names) {
    int row = rowOf(named.Column);
    ASSERT_NE(row, 0) << named.Column << "\n" << ScreenText(*session);
    SendKey(*session, TerminalKey::Home);
    for (int down = 7; down < row; ++down) SendKey(*session, TerminalKey::Down);
    ASSERT_TRUE(WaitUntil(
        *session, [&] { return CellAt(*session, Left + 1, row).Text == "►"; }, Wait))
        << named.Name << "\n"
        << ScreenText(*session);
    Settle(*session);
    for (int below = row; below <= 7 + static_cast<int>(names.size()); ++below)
      ExpectFrameInPlace(*session, below, false, named.Name + " highlighted, row " + std::to_string(below));
    EXPECT_EQ(CellAt(*session, Right - 1, row).Text, "◄") << named.Name << "\n" << ScreenText(*session);
    // The whole-name row: the name from column 31, its end at column 75.
    if (!named.Whole.empty()) {
      std::string whole = CellsText(*session, Left + 1, Right - 1, 5);
      EXPECT_EQ(whole.substr(0, whole.find_last_not_of(' ') + 1), named.Whole) << ScreenText(*session);
    }
    EXPECT_EQ(CellAt(*session, Left, 5).Background, CellAt(*session, Right, 5).Background) << named.Name;
    EXPECT_EQ(CellAt(*session, Right, 5).Text, " ") << named.Name << "\n" << ScreenText(*session);
    EXPECT_NE(CellAt(*session, Right + 1, 5).Text, " ") << named.Name << ": the desktop right of the row\n"
                                                        << ScreenText(*session);
  }
  Leave(*session);
}

}  // namespace
