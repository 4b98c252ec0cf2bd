#include "picker/pick_files.h"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "picker/directory_list.h"
#include "picker/picker_steps.h"
#include "picker/picker_test_support.h"
#include "picker/tagging.h"

namespace {

using namespace picker_test;

// home holds a.txt, b.txt, c.txt (listed after ".." at positions 2 to 4);
// two holds x.txt and y.txt. The picker starts in home.
class PickFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreenAndSettings();
    home_ = tree_.MakeDirectory("home");
    two_ = tree_.MakeDirectory("two");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) tree_.MakeFile(std::string("home/") + name, 3);
    for (const char* name : {"x.txt", "y.txt"}) tree_.MakeFile(std::string("two/") + name, 5);
    fs::current_path(home_);
  }
  std::string Current() const { return fs::current_path().string(); }
  std::string ListFile() const { return home_ + "/FILES.LST"; }
  // The steps of a call, one key at a time.
  void Open(bool batch) {
    state_ = PickerState{};
    OpenPicker(state_, 30, batch);
    ReadDirectory(state_);
  }
  void Keys(std::initializer_list<KeyCode> keys) {
    for (KeyCode key : keys) ActOnKey(state_, key);
  }
  std::string PanelLine() const { return FakeText(6, 23, 13); }

  TemporaryTree tree_;
  std::string home_, two_;
  PickerState state_{};
};

TEST_F(PickFilesTest, BatchPickAcrossTwoDirectoriesWritesTheListInTaggingOrder) {
  FakeQueueExtended(ScanDown);
  FakeQueueText(" ");  // a.txt, the highlight moves to b.txt
  FakeQueueExtended(ScanHome);
  FakeQueueText("\r");  // ".." to the tree
  FakeQueueExtended(ScanEnd);
  FakeQueueText("\r");  // two
  FakeQueueExtended(ScanDown);
  FakeQueueText(" \r");  // x.txt, then Enter on y.txt
  EXPECT_EQ(PickFiles(30, true).Text, "@" + ListFile());
  EXPECT_EQ(ReadFileBytes(ListFile()), home_ + "/a.txt\r\n" + two_ + "/x.txt\r\n");
  EXPECT_EQ(Current(), home_);
}

TEST_F(PickFilesTest, AcceptWithNothingTaggedReturnsThePathAndWritesNoList) {
  for (bool batch : {true, false}) {
    FakeQueueExtended(ScanDown);
    FakeQueueText("\r");
    EXPECT_EQ(PickFiles(25, batch).Text, home_ + "/a.txt") << batch;
    EXPECT_FALSE(fs::exists(ListFile())) << batch;
  }
}

TEST_F(PickFilesTest, SingleModeHasNoPanelAndIgnoresSpaceAndDel) {
  Open(false);
  Keys({KeyDown, KeySpace, KeyDelete});
  EXPECT_EQ(state_.TagCount, 0);
  EXPECT_EQ(state_.Cursor, 2);
  for (int row = 12; row <= 14; ++row) EXPECT_EQ(FakeText(4, 24, row), std::string(21, ' '));
}

TEST_F(PickFilesTest, BatchModeOpensTheLastTaggedPanel) {
  Open(true);
  EXPECT_EQ(FakeText(4, 24, 12), "\xC9\xB5Last Tagged:\xC6\xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(FakeText(6, 20, 13), "0: buffer empty");
  EXPECT_EQ(FakeAttr(6, 13), Attr(7, 8));
}

TEST_F(PickFilesTest, SameFileTwiceInARowIsRefusedButABAIsKept) {
  Open(true);
  Keys({KeyDown, KeySpace, KeyUp, KeySpace});  // a, then a again
  EXPECT_EQ(state_.TagCount, 1);
  EXPECT_EQ(state_.Cursor, 2) << "a refused tag leaves the highlight";
  Keys({KeyDown, KeySpace, KeyUp, KeyUp, KeySpace, KeyEnter});  // b, then a
  EXPECT_EQ(ReadFileBytes(ListFile()), home_ + "/a.txt\r\n" + home_ + "/b.txt\r\n" + home_ + "/a.txt\r\n");
  EXPECT_EQ(state_.Result, "@" + ListFile());
}

TEST_F(PickFilesTest, HundredTagsAtMost) {
  fs::remove(home_ + "/c.txt");  // a.txt and b.txt, the last entry
  Open(true);
  Keys({KeyDown});
  for (int i = 0; i < 50; ++i) Keys({KeySpace, KeySpace, KeyUp});  // a (moves to b), b (stays), up
  ASSERT_EQ(state_.TagCount, 100);
  EXPECT_EQ(PanelLine(), "100: b.txt        ");
  Keys({KeySpace});
  EXPECT_EQ(state_.TagCount, 100);
  EXPECT_EQ(state_.Cursor, 2) << "not even the highlight moves";
  EXPECT_EQ(PanelLine(), "100: b.txt        ");
  Keys({KeyEnter});
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += home_ + "/a.txt\r\n" + home_ + "/b.txt\r\n";
  EXPECT_EQ(ReadFileBytes(ListFile()), expected);
}

TEST_F(PickFilesTest, SpaceOnTheLastEntryTagsItAndTheHighlightStays) {
  Open(true);
  Keys({KeyEnd, KeySpace});
  EXPECT_EQ(state_.TagCount, 1);
  EXPECT_EQ(state_.Cursor, 4);
  EXPECT_EQ(PanelLine(), "1: c.txt          ");
}

TEST_F(PickFilesTest, DirectoriesAreNotTagged) {
  Open(true);
  Keys({KeySpace});  // ".."
  EXPECT_EQ(state_.TagCount, 0);
  EXPECT_EQ(state_.Cursor, 1);
  EXPECT_EQ(PanelLine(), "0: buffer empty   ");
}

TEST_F(PickFilesTest, DelRemovesTheMostRecentTagAndShowsTheOneBefore) {
  tree_.MakeFile("home/ReadMe.TXT");  // listed between c.txt and the end
  Open(true);
  Keys({KeyDelete});
  EXPECT_EQ(PanelLine(), "0: buffer empty   ") << "Del with nothing tagged";
  Keys({KeyDown, KeySpace});
  EXPECT_EQ(PanelLine(), "1: a.txt          ");
  Keys({KeyDelete});
  EXPECT_EQ(PanelLine(), "0: buffer empty   ");
  Keys({KeyEnd, KeySpace, KeyHome, KeyDown, KeySpace});  // ReadMe.TXT, a.txt
  Keys({KeyDelete});
  EXPECT_EQ(PanelLine(), "1: ReadMe.TXT     ") << "own case after Untag";
  EXPECT_EQ(state_.TagCount, 1);
  Keys({KeyEscape});
}

TEST_F(PickFilesTest, PanelLineShowsTheNumberAndTheName) {
  for (int i = 1; i <= 6; ++i) tree_.MakeFile("home/f" + std::to_string(i));
  tree_.MakeFile("home/readme.txt");
  tree_.MakeFile("home/z-a-very-long-file-name.txt");
  Open(true);
  Keys({KeyDown, KeyDown, KeyDown, KeyDown});    // f1
  for (int i = 0; i < 6; ++i) Keys({KeySpace});  // f1 to f6
  Keys({KeySpace});
  EXPECT_EQ(PanelLine(), "7: readme.txt     ");
  Keys({KeySpace});
  EXPECT_EQ(PanelLine(), "8: z-a-~e-name.txt") << "the name cut in the middle, the number whole";
}

// Names the panel line's cut would show alike keep the part in which they
// differ there too, after Tag and after Untag.
TEST_F(PickFilesTest, PanelLineKeepsAlikeNamesApart) {
  tree_.MakeFile("home/report-draft-final-v1.docx");
  tree_.MakeFile("home/report-early-final-v1.docx");  // listed after c.txt
  Open(true);
  Keys({KeyEnd, KeyUp, KeySpace});
  EXPECT_EQ(PanelLine(), "1: rep~draft~.docx");
  Keys({KeySpace});
  EXPECT_EQ(PanelLine(), "2: rep~early~.docx");
  Keys({KeyDelete});
  EXPECT_EQ(PanelLine(), "1: rep~draft~.docx");
  EXPECT_EQ(FakeTextUtf8(32, 44, 11), "r~draft~.docx") << "the list: the word that tells them apart";
  EXPECT_EQ(FakeTextUtf8(32, 44, 12), "r~early~.docx");
}

// The highlighted entry's whole name stands on row 5 above the frame, in
// the highlight's colours; cut in the middle only beyond 44 columns.
TEST_F(PickFilesTest, TheHighlightedEntrysWholeNameIsAboveTheFrame) {
  const std::string longest = "a-name-of-sixty-characters-that-no-row-of-the-picker-can-take";
  for (const char* name :
       {"report-draft-v1.docx", "report-final-v1.docx", "\u65E5\u672C\u8A9E-\u6587\u66F8.txt"})
    tree_.MakeFile(std::string("home/") + name);
  tree_.MakeFile("home/" + longest);
  Open(true);
  auto wholeName = [] { return FakeTextUtf8(30, 75, 5); };
  auto padded = [](const std::string& text, size_t columns) {
    return " " + text + std::string(44 - columns, ' ') + " ";
  };
  EXPECT_EQ(wholeName(), padded("..", 2));
  EXPECT_EQ(FakeAttr(30, 5), Attr(4, 5));
  EXPECT_EQ(FakeAttr(75, 5), Attr(4, 5));
  Keys({KeyDown});
  EXPECT_EQ(wholeName(), padded("a-name-of-sixt~no-row-of-the-picker-can-take", 44))
      << "cut beyond 44 columns";
  Keys({KeyDown, KeyDown, KeyDown});
  EXPECT_EQ(wholeName(), padded("c.txt", 5));
  Keys({KeyDown});
  EXPECT_EQ(wholeName(), padded("report-draft-v1.docx", 20));
  Keys({KeySpace});  // tags it and moves on
  EXPECT_EQ(wholeName(), padded("report-final-v1.docx", 20));
  Keys({KeyEnd});
  EXPECT_EQ(wholeName(), padded("\u65E5\u672C\u8A9E-\u6587\u66F8.txt", 15));
  Keys({KeyPageUp});
  EXPECT_EQ(wholeName(), padded("..", 2));
  EXPECT_EQ(ListProblems(state_), "");
}

// Space on such a name says why on row 25 until a key is pressed; the tags
// and the highlight stay.
TEST_F(PickFilesTest, NameWithALineEndCannotBeTagged) {
  tree_.MakeFile("home/two\nlines");  // listed last
  FakeAddSearchEntry(Injected("cr\rname", 1, 0));
  Open(true);
  Keys({KeyDown, KeySpace});  // a.txt
  Keys({KeyEnd});
  const std::string message = "Not tagged: a path holding a line break cannot be one list line. Press a key.";
  for (int position : {state_.Count, state_.Count - 1}) {
    ActOnKey(state_, KeyEnd);
    while (state_.Cursor > position) Keys({KeyUp});
    ASSERT_NE(state_.EntryList[state_.Cursor - 1].Name.find_first_of("\r\n"), std::string::npos);
    WriteAt(1, 25, 7, 0, "help line");
    EXPECT_TRUE(RunUntilEnd([this] { Keys({KeySpace}); }).EndOfInput) << "the message waits for a key";
    EXPECT_EQ(FakeText(2, 1 + message.size(), 25), message);
    WriteAt(1, 25, 7, 0, "help line");
    FakeQueueKey('x');
    Keys({KeySpace});
    EXPECT_EQ(FakeText(1, 9, 25), "help line") << "row 25 as it was after the key";
    EXPECT_EQ(state_.TagCount, 1);
    EXPECT_EQ(state_.Cursor, position) << "the highlight stays";
  }
  EXPECT_EQ(PanelLine(), "1: a.txt          ");
  EXPECT_EQ(FakeBells(), 0);
  EXPECT_TRUE(FakeTones().empty());
}

TEST_F(PickFilesTest, LongFullPathsAreNeverCut) {
  std::string name(60, 'n');
  tree_.MakeFile("home/" + name);
  Open(true);
  Keys({KeyEnd, KeySpace, KeyUp, KeyEnter});
  EXPECT_EQ(ReadFileBytes(ListFile()), home_ + "/" + name + "\r\n");
}

TEST_F(PickFilesTest, ListFileGoesToTheStartingDirectoryWhateverIsBrowsed) {
  Settings.DefaultUploadDirectory.Assign("../two");  // the field holds 44 characters
  FakeQueueExtended(ScanDown);
  FakeQueueText(" \r");  // x.txt, Enter on y.txt
  EXPECT_EQ(PickFiles(30, true).Text, "@" + ListFile());
  EXPECT_EQ(ReadFileBytes(ListFile()), two_ + "/x.txt\r\n");
  EXPECT_FALSE(fs::exists(two_ + "/FILES.LST"));
}

TEST_F(PickFilesTest, ListFilePathAtTheRootHasOneSlash) {
  PickerState state{};
  state.HomeDirectory = "/";
  EXPECT_EQ(ListFilePath(state), "/FILES.LST");
  state.HomeDirectory = "/comm";
  EXPECT_EQ(ListFilePath(state), "/comm/FILES.LST");
}

// A name already taken in the start directory (the user's own file, a
// link, even a dangling one) is left alone: the list goes to a private
// directory under $TMPDIR.
TEST_F(PickFilesTest, ListFileNeverReplacesOrFollowsWhatIsThere) {
  std::string temporary = tree_.MakeDirectory("tmp");
  std::string target = tree_.Path("target");
  struct Case {
    const char* Name;
    std::function<void()> Arrange;
  };
  const Case cases[] = {
      {"the user's own file", [this] { std::ofstream(ListFile()) << "mine"; }},
      {"a link to a file",
       [&] {
         tree_.MakeFile("target", 9);
         fs::create_symlink(target, ListFile());
       }},
      {"a dangling link", [&] { fs::create_symlink(tree_.Path("nowhere"), ListFile()); }},
  };
  for (const Case& c : cases) {
    fs::remove(ListFile());
    c.Arrange();
    std::string before = ReadFileBytes(ListFile());
    FakeSetEnvironment("TMPDIR", temporary);
    Open(true);
    Keys({KeyDown, KeySpace, KeyEnter});
    ASSERT_TRUE(state_.Done) << c.Name;
    EXPECT_EQ(fs::path(state_.ListDirectory).parent_path(), fs::path(temporary)) << c.Name;
    EXPECT_EQ(state_.ListFilePath, state_.ListDirectory + "/FILES.LST") << c.Name;
    EXPECT_EQ(state_.Result, "@" + state_.ListFilePath) << c.Name;
    EXPECT_EQ(ReadFileBytes(state_.ListFilePath), home_ + "/a.txt\r\n") << c.Name;
    EXPECT_EQ((fs::status(state_.ListDirectory).permissions() & fs::perms::all), fs::perms::owner_all)
        << c.Name;
    EXPECT_EQ(ReadFileBytes(ListFile()), before) << c.Name;
    EXPECT_TRUE(fs::is_symlink(ListFile()) || c.Name[0] == 't') << c.Name;
  }
  EXPECT_EQ(ReadFileBytes(target), std::string(9, 'x'));
}

// A start directory in which others may remove or rename files (writable
// by them, no sticky bit) could have the list swapped before the driver
// reads it: the list goes to a private directory, and none is left in the
// start directory. With the sticky bit the start directory is used.
TEST_F(PickFilesTest, ListFileInAStartDirectoryOthersMayWriteGoesToAPrivateDirectory) {
  std::string temporary = tree_.MakeDirectory("tmp");
  FakeSetEnvironment("TMPDIR", temporary);
  struct Case {
    fs::perms Mode;
    bool Private;
  } cases[] = {{fs::perms::all, true},
               {fs::perms::owner_all | fs::perms::others_all, true},
               {fs::perms::all | fs::perms::sticky_bit, false},
               {fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec,
                false}};
  for (const Case& c : cases) {
    std::string name = "mode " + std::to_string(static_cast<int>(c.Mode));
    fs::permissions(home_, c.Mode);
    Open(true);
    Keys({KeyDown, KeySpace, KeyEnter});
    ASSERT_TRUE(state_.Done) << name;
    EXPECT_EQ(state_.Result, "@" + state_.ListFilePath) << name;
    EXPECT_EQ(ReadFileBytes(state_.ListFilePath), home_ + "/a.txt\r\n") << name;
    if (c.Private) {
      EXPECT_EQ(fs::path(state_.ListDirectory).parent_path(), fs::path(temporary)) << name;
      EXPECT_EQ(state_.ListFilePath, state_.ListDirectory + "/FILES.LST") << name;
      EXPECT_FALSE(fs::exists(ListFile())) << name;
      fs::remove_all(state_.ListDirectory);
    } else {
      EXPECT_EQ(state_.ListFilePath, ListFile()) << name;
      EXPECT_EQ(state_.ListDirectory, "") << name;
      fs::remove(ListFile());
    }
  }
  fs::permissions(home_, fs::perms::owner_all);
}

TEST_F(PickFilesTest, ListFileWithoutTmpdirGoesUnderTmp) {
  FakeFail(FakeOperation::CreateFile, ErrorAccessDenied);
  Open(true);
  Keys({KeyDown, KeySpace, KeyEnter});
  ASSERT_TRUE(state_.Done);
  EXPECT_EQ(state_.ListDirectory.rfind("/tmp/porthaul-", 0), 0u) << state_.ListDirectory;
  fs::remove_all(state_.ListDirectory);
}

// No list file anywhere: row 25 names the path and the reason until a key,
// then the picker goes on with the tags as they were.
TEST_F(PickFilesTest, ListFileThatCannotBeWrittenIsAMessageAndTheTagsStay) {
  std::string temporary = tree_.MakeDirectory("tmp");
  FakeSetEnvironment("TMPDIR", temporary);
  struct Case {
    const char* Name;
    std::function<void()> Fail;
    std::string End;  // of the message: the end of the path and the reason
  };
  const Case cases[] = {
      {"no private directory",
       [] {
         FakeFail(FakeOperation::CreateFile, ErrorAccessDenied);
         FakeFail(FakeOperation::MakeDirectory, ErrorPathNotFound);
       },
       "/tmp: path not found. Press a key."},
      {"disk full", [] { FakeFail(FakeOperation::CreateFile, ErrorDiskWrite, 2); },
       "/FILES.LST: disk full or write error. Press a key."},
  };
  for (const Case& c : cases) {
    WriteAt(1, 25, 7, 0, "help line");
    // Without a key the message stays up.
    Open(true);
    Keys({KeyDown, KeySpace, KeySpace});
    c.Fail();
    EXPECT_TRUE(RunUntilEnd([this] { Keys({KeyEnter}); }).EndOfInput) << c.Name;
    std::string line = FakeText(2, 79, 25);
    line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_EQ(line.rfind("Cannot write " + temporary.substr(0, 5), 0), 0u) << line;
    EXPECT_TRUE(line.size() >= c.End.size() &&
                line.compare(line.size() - c.End.size(), c.End.size(), c.End) == 0)
        << line;
    EXPECT_EQ(line.find("XXXXXX"), std::string::npos) << "the path that failed, no name template: " << line;
    EXPECT_EQ(line.find(" :"), std::string::npos) << "no blanks after the path: " << line;
    // A key returns to the picker.
    fs::current_path(home_);
    WriteAt(1, 25, 7, 0, "help line");
    Open(true);
    Keys({KeyDown, KeySpace, KeySpace});
    c.Fail();
    FakeQueueKey(' ');
    Keys({KeyEnter});
    EXPECT_FALSE(state_.Done) << c.Name;
    EXPECT_EQ(state_.TagCount, 2) << c.Name;
    EXPECT_EQ(state_.ListFilePath, "") << c.Name;
    EXPECT_FALSE(state_.ListFileWritten.Valid) << c.Name;
    EXPECT_EQ(FakeText(1, 9, 25), "help line") << c.Name << ": row 25 as it was after the key";
    EXPECT_TRUE(fs::is_empty(temporary)) << c.Name << ": no private directory left";
    Keys({KeyEnter});  // the failures are over
    EXPECT_TRUE(state_.Done) << c.Name;
    EXPECT_EQ(ReadFileBytes(ListFile()), home_ + "/a.txt\r\n" + home_ + "/b.txt\r\n") << c.Name;
    fs::remove(ListFile());
  }
}

// While it lives, a file can grow to `bytes` bytes only: a longer write
// fails after the file was opened, as on a full disk (SIGXFSZ ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes < before_.rlim_max ? bytes : before_.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit before_{};
  void (*previous_)(int) = SIG_DFL;
};

// The list file is opened and its write fails part way: what was written
// is removed again, in the starting directory and in the private directory
// alike, so no list of half the tags is left for a later run to find.
TEST_F(PickFilesTest, ListFileWhoseWriteFailsAfterItWasOpenedIsLeftNowhere) {
  std::string temporary = tree_.MakeDirectory("tmp");
  FakeSetEnvironment("TMPDIR", temporary);
  Open(true);
  Keys({KeyDown, KeySpace, KeySpace});
  FakeQueueKey(' ');  // for the message
  {
    FileSizeLimit limit(5);
    Keys({KeyEnter});
  }
  EXPECT_FALSE(state_.Done);
  EXPECT_EQ(state_.TagCount, 2);
  EXPECT_EQ(state_.ListFilePath, "");
  EXPECT_FALSE(fs::exists(ListFile())) << ReadFileBytes(ListFile());
  EXPECT_TRUE(fs::is_empty(temporary)) << "a private directory with a part of the list is left";
  Keys({KeyEnter});  // with room again the whole list is written
  EXPECT_TRUE(state_.Done);
  EXPECT_EQ(ReadFileBytes(ListFile()), home_ + "/a.txt\r\n" + home_ + "/b.txt\r\n");
}

TEST_F(PickFilesTest, EscWritesNothingAndReturnsToTheStartingDirectory) {
  FakeQueueExtended(ScanDown);
  FakeQueueText(" ");
  FakeQueueExtended(ScanHome);
  FakeQueueText("\r\x1B");  // to the tree, then Esc
  EXPECT_EQ(PickFiles(30, true).Text, "");
  EXPECT_FALSE(fs::exists(ListFile()));
  EXPECT_EQ(Current(), home_);
  Open(true);
  Keys({KeyDown, KeySpace, MouseRightButton});  // the right button cancels too
  EXPECT_TRUE(state_.Done);
  EXPECT_EQ(state_.Result, "");
}

TEST_F(PickFilesTest, LetterKeysChangeDriveAndTheTagsStay) {
  FakeSetDrives({{'C', "/", 0, 0}, {'D', two_, 0, 0}});
  Open(true);
  Keys({KeyDown, KeySpace, 'd'});
  EXPECT_EQ(Current(), two_);
  Keys({KeySpace,
        'Q'});  // x.txt (a drive root lists no ".."); no drive Q: the root of the drive that was current
  EXPECT_EQ(Current(), two_);
  Keys({KeyDown, KeyEnter});  // y.txt
  EXPECT_EQ(ReadFileBytes(ListFile()), home_ + "/a.txt\r\n" + two_ + "/x.txt\r\n");
}

TEST_F(PickFilesTest, DefaultUploadDirectoryThatCannotBeEnteredStartsInTheDriveRoot) {
  FakeSetDrives({{'C', "/", 0, 0}, {'D', tree_.Path(), 0, 0}});
  Settings.DefaultUploadDirectory.Assign(tree_.Path("missing"));
  Open(false);
  EXPECT_EQ(Current(), tree_.Path());
  EXPECT_EQ(state_.HomeDirectory, home_);
  Keys({KeyEscape});
  ClosePicker(state_);
  EXPECT_EQ(Current(), home_);
}

TEST_F(PickFilesTest, FailedChangeOfDirectoryShowsTheDriveRoot) {
  FakeSetDrives({{'C', "/", 0, 0}, {'D', tree_.Path(), 0, 0}});
  FakeAddSearchEntry(Injected("ghost", 0, 0, AttributeDirectory));  // listed, not there
  Open(false);
  Keys({KeyDown});  // directories come first
  ASSERT_EQ(state_.EntryList[state_.Cursor - 1].Name, "ghost");
  Keys({KeyEnter});
  EXPECT_EQ(Current(), tree_.Path());
  EXPECT_EQ(state_.Cursor, 1);
}

TEST_F(PickFilesTest, EmptyReadingOffersOnlyTheBlankRow) {
  FakeFail(FakeOperation::FindFirst, ErrorDriveNotReady);
  Open(true);
  Keys({KeyDown, KeyEnd, KeyPageDown, KeySpace, KeyDelete});
  EXPECT_EQ(state_.Cursor, 1);
  EXPECT_EQ(state_.TagCount, 0);
  Keys({KeyEnter});  // reads the directory again
  EXPECT_FALSE(state_.Done);
  EXPECT_EQ(state_.Count, 4);
}

// A deleted starting directory is a failed change of directory: the picker
// falls back to the drive's root, browses there and comes home to it.
TEST_F(PickFilesTest, StartingDirectoryThatNoLongerExistsFallsBackToTheRoot) {
  fs::current_path(tree_.MakeDirectory("doomed"));
  fs::remove(tree_.Path("doomed"));
  FakeQueueText("\x1B");
  PickedFiles picked;
  FakeProgramEnd end = RunUntilEnd([&] { picked = PickFiles(30, false); });
  EXPECT_FALSE(end.RuntimeError) << FakeRuntimeErrorLine();
  EXPECT_EQ(end.ExitCode, -1);
  EXPECT_EQ(picked.Text, "");
  EXPECT_EQ(Current(), "/");
}

TEST_F(PickFilesTest, StartingDirectoryDeletedWhileBrowsingStopsTheProgramOnReturn) {
  Open(false);
  Keys({KeyEnter});  // ".."
  fs::remove_all(home_);
  Keys({KeyEscape});
  FakeProgramEnd end = RunUntilEnd([this] { ClosePicker(state_); });
  EXPECT_TRUE(end.RuntimeError);
  EXPECT_EQ(end.ExitCode, ErrorPathNotFound);
}

}  // namespace
