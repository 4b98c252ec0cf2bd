/*
 * Tests Configure and its save question on the fake platform, each test working on its own copy of
 * the running test program. SetUp resets the fake, copies /proc/self/exe into a fresh temporary
 * directory, keeps its original bytes and points the fake's own-program path at the copy. A test
 * queues keys or mouse events, runs one form through Run, then checks three things: the fake
 * screen, the Settings in memory and the copy's bytes. Saved and StoredBlock read the copy back
 * and use FindElfSection to find the Settings section inside it.
 */
#include "config/configure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "config/settings_store.h"
#include "editors/form.h"
#include "look/colours.h"
#include "look/settings.h"
#include "platform/fake_platform.h"
#include "platform/type_ahead.h"
#include "platform/video_memory.h"
#include "screen/key_codes.h"
#include "screen/keyboard.h"
#include "screen/text.h"
#include "screen/video.h"
#include "tests/support/short_temp.h"

namespace {

namespace fs = std::filesystem;

// One keystroke as FakeQueueKey takes it: a character byte and a scan code. Keys with no character
// carry 0.
struct Key {
  uint8_t Character;
  uint8_t Scan;
};
// The keys the forms and the question react to. The extended keys (Up, Down, End, Alt-E, Page
// Down) have only a scan code.
constexpr Key Up{0, ScanUp}, Down{0, ScanDown}, End{0, ScanEnd}, AltE{0, ScanAltE}, Enter{13, 28}, Esc{27, 1},
    Space{' ', 57}, PageDown{0, ScanPageDown};

// The string is sized from file_size first, so one read fills it with the whole file in binary.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string contents(fs::file_size(path), '\0');
  in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
  return contents;
}

// The block's bytes exactly as they lie in memory. The file's section is compared against these
// byte for byte.
std::string BlockBytes(const SettingsBlock& block) {
  return std::string(reinterpret_cast<const char*>(&block), sizeof block);
}

// Each test edits a copy of this test program, which carries the Settings
// section as built: the defaults.
class ConfigureTest : public ::testing::Test {
 protected:
  // FakeReset comes first so DetectVideo and SetColours read a clean fake. EndForm clears form
  // state left by an earlier test.
  void SetUp() override {
    FakeReset();
    DetectVideo();
    Settings = DefaultSettings();
    SetColours();
    StartInput();
    EndForm();
    startDirectory = fs::current_path();
    // The random suffix below 100000 gives each test its own directory, and TearDown removes it.
    directory = ShortTemporaryRoot() / ("pcfg" + std::to_string(std::random_device{}() % 100000));
    fs::create_directories(directory);
    program = directory / "porthaul";
    // /proc/self/exe is the running test binary, so the copy carries the Settings section with the
    // built defaults.
    fs::copy_file("/proc/self/exe", program, fs::copy_options::overwrite_existing);
    original = ReadFile(program);
    // SaveSettings writes to the path the fake reports, so saves land in the copy and never in the
    // running binary.
    FakeSetOwnProgramPath(program.string());
  }
  // The current directory is restored before remove_all, because OtherFormTest changes into
  // directories under the one being removed.
  void TearDown() override {
    fs::current_path(startDirectory);
    fs::remove_all(directory);
    Settings = DefaultSettings();
    EndForm();
  }
  void Queue(std::initializer_list<Key> keys) {
    for (Key key : keys) FakeQueueKey(key.Character, key.Scan);
  }
  // The Settings section of the program copy as it is now.
  std::string StoredBlock() {
    std::string image = ReadFile(program);
    uint64_t offset = 0, size = 0;
    std::string reason;
    // EXPECT rather than ASSERT, since gtest's ASSERT cannot return from a function that returns a
    // value. On failure the zero offset and size give an empty block.
    EXPECT_TRUE(FindElfSection(image, SettingsSectionName, offset, size, reason)) << reason;
    return image.substr(offset, size);
  }
  bool Saved() {
    std::string now = ReadFile(program);
    // An unchanged file counts as not saved. The checks below run only when some byte differs.
    if (now == original) return false;
    // Only the block differs, and it holds the Settings in memory.
    uint64_t offset = 0, size = 0;
    std::string reason;
    EXPECT_TRUE(FindElfSection(now, SettingsSectionName, offset, size, reason));
    EXPECT_EQ(now.substr(offset, size), BlockBytes(Settings));
    // Everything before and after the section must match the original, so only the block's bytes
    // may change.
    EXPECT_EQ(now.substr(0, offset), original.substr(0, offset));
    EXPECT_EQ(now.substr(offset + size), original.substr(offset + size));
    return true;
  }
  // Runs Configure; true when it returned (the program did not end).
  bool Run(int form) {
    // RunUntilEnd reports ExitCode -1 when Configure came back by returning. Any other value means
    // the program ended inside it.
    FakeProgramEnd end = RunUntilEnd([form] { Configure(form); });
    return end.ExitCode == -1;
  }
  // The attribute the labels and the question text are drawn in: the text colour over the panel
  // colour.
  uint8_t LabelAttr() const { return AttributeOf(ColourTable[ColourText], ColourTable[ColourPanel]); }

  fs::path startDirectory, directory, program;
  std::string original;
};

// ---- The forms on the screen

struct Placed {
  int Column;
  int Row;
  const char* Text;
};

// Each piece's last column is its start plus its length minus one. For example, "Name 1:" at
// column 6 ends at 12. Only the first character's attribute is checked.
void ExpectPlaced(const std::vector<Placed>& pieces, uint8_t attr) {
  for (const Placed& piece : pieces) {
    int right = piece.Column + static_cast<int>(std::string(piece.Text).size()) - 1;
    EXPECT_EQ(FakeText(piece.Column, right, piece.Row), piece.Text) << piece.Row;
    EXPECT_EQ(FakeAttr(piece.Column, piece.Row), attr) << piece.Text;
  }
}

TEST_F(ConfigureTest, UploadsFormLabelsFieldsAndPanel) {
  Queue({Esc});
  ASSERT_TRUE(Run(1));
  ExpectPlaced({{6, 11, "Zmodem Upload Commandline:"},
                {6, 13, "Ymodem Upload Commandline:"},
                {6, 15, "Name 1:"},
                {14, 15, "User Defined Protocol 1 Upload Commandline:"},
                {6, 17, "Name 2:"},
                {14, 17, "User Defined Protocol 2 Upload Commandline:"},
                {6, 19, "Name 3:"},
                {14, 19, "User Defined Protocol 3 Upload Commandline:"}},
               LabelAttr());
  // The Zmodem and Ymodem fields run from column 6 to 75, 70 cells, padded with spaces.
  EXPECT_EQ(FakeText(6, 75, 12), PadRight("DSZ sz -r ^", 70, ' '));
  EXPECT_EQ(FakeText(6, 75, 14), PadRight("DSZ sb -k ^", 70, ' '));
  EXPECT_EQ(FakeText(6, 13, 16), "Xmodem  ");
  // The protocol command fields run from column 14 to 75, 62 cells.
  EXPECT_EQ(FakeText(14, 75, 16), PadRight("DSZ sx ^", 62, ' '));
  EXPECT_EQ(FakeText(6, 11, 18), "Jmodem");
  EXPECT_EQ(FakeText(14, 75, 18), PadRight("JMODEM S1 ^", 62, ' '));
  EXPECT_EQ(FakeText(6, 11, 20), "Kmodem");
  EXPECT_EQ(FakeText(14, 75, 20), PadRight("DSZ sx -k ^", 62, ' '));
  EXPECT_EQ(FakeChar(4, 10), 201);  // the panel's corners
  EXPECT_EQ(FakeChar(77, 21), 188);
  EXPECT_EQ(FakeAttr(4, 10), AttributeOf(ColourTable[ColourFrame], ColourTable[ColourPanel]));
  // Field 1 is current when the form opens, so it shows in the highlight colours. The other fields
  // use the stamp colour on background 0.
  EXPECT_EQ(FakeAttr(6, 12),
            AttributeOf(ColourTable[ColourHighlight], ColourTable[ColourHighlightBack]));  // field 1 current
  EXPECT_EQ(FakeAttr(6, 14), AttributeOf(ColourTable[ColourStamp], 0));
  // Esc leaves the form's key help on row 25; no save question replaces it.
  EXPECT_EQ(FakeText(15, 24, 25), "ALT-E=Eras");  // the form's key help stays
}

TEST_F(ConfigureTest, DownloadsFormLabelsAndFields) {
  Queue({Esc});
  ASSERT_TRUE(Run(2));
  ExpectPlaced({{6, 11, "Zmodem Download Commandline:"},
                {6, 13, "Ymodem Download Commandline:"},
                {6, 15, "Name 1:"},
                {14, 15, "User Defined Protocol 1 Download Commandline:"},
                {6, 17, "Name 2:"},
                {14, 17, "User Defined Protocol 2 Download Commandline:"},
                {6, 19, "Name 3:"},
                {14, 19, "User Defined Protocol 3 Download Commandline:"}},
               LabelAttr());
  EXPECT_EQ(FakeText(6, 75, 12), PadRight("DSZ rz -r", 70, ' '));
  EXPECT_EQ(FakeText(6, 75, 14), PadRight("DSZ rb", 70, ' '));
  EXPECT_EQ(FakeText(14, 75, 16), PadRight("DSZ rx ^", 62, ' '));
  EXPECT_EQ(FakeText(14, 75, 18), PadRight("JMODEM R1 ^", 62, ' '));
  EXPECT_EQ(FakeText(14, 75, 20), PadRight("DSZ rx -c ^", 62, ' '));
}

TEST_F(ConfigureTest, OtherFormLabelsAndFields) {
  Settings.DefaultUploadDirectory.Assign("/srv/Upload");
  Queue({Esc});
  ASSERT_TRUE(Run(3));
  ExpectPlaced({{19, 11, "Default Upload Directory:"},
                {19, 13, "Sound alarm on transfer completions? [y/n]"},
                {19, 14, "Should screen display in monochrome? [y/n]"},
                {19, 15, "Should Porthaul use window whistles? [y/n]"}},
               LabelAttr());
  // The directory field runs from column 19 to 62, 44 cells, and each answer is one cell at column
  // 62.
  EXPECT_EQ(FakeText(19, 62, 12), PadRight("/srv/Upload", 44, ' '));
  EXPECT_EQ(FakeText(62, 62, 13), "Y");
  EXPECT_EQ(FakeText(62, 62, 14), "N");
  EXPECT_EQ(FakeText(62, 62, 15), "Y");
  EXPECT_EQ(FakeChar(17, 10), 201);
  EXPECT_EQ(FakeChar(64, 16), 188);
}

// ---- Editing through the forms

TEST_F(ConfigureTest, TheUploadsRingAndItsTargets) {
  // Up from field 1 reaches protocol 3's command; Enter from there comes back.
  Queue({Up});
  // Up from field 1 wraps to protocol 3's command. The typed X replaces the first character, so
  // "DSZ sx -k ^" becomes "XSZ sx -k ^".
  FakeQueueText("X");
  Queue({Enter});
  // After Enter the cursor is back in field 1, where "Z" replaces the "D" of "DSZ sz -r ^".
  FakeQueueText("Z");
  // End accepts the form and raises the save question, and the Esc after it answers no.
  Queue({Down, Down, End, Esc});
  ASSERT_TRUE(Run(1));
  EXPECT_EQ(Settings.UploadProtocols[2].Command.Text(), "XSZ sx -k ^");
  EXPECT_EQ(Settings.ZmodemUploadCommand.Text(), "ZSZ sz -r ^");
}

TEST_F(ConfigureTest, AProtocolNameTakesSixCharacters) {
  // Down, Down reaches Name 1. Alt-E erases it, and of the eight typed characters only six are
  // kept.
  Queue({Down, Down, AltE});
  FakeQueueText("LongName");
  Queue({Esc});
  ASSERT_TRUE(Run(2));
  EXPECT_EQ(Settings.DownloadProtocols[0].Name.Text(), "LongNe");
}

TEST_F(ConfigureTest, FieldCapacitiesAreTheStoredOnes) {
  Queue({AltE});
  // 75 characters typed into the Zmodem field keep 70. Three Downs later, 70 typed into protocol
  // 1's command keep 62, the stored capacities.
  FakeQueueText(std::string(75, 'c'));
  Queue({Down, Down, Down, AltE});
  FakeQueueText(std::string(70, 'p'));
  Queue({Esc});
  ASSERT_TRUE(Run(1));
  EXPECT_EQ(Settings.ZmodemUploadCommand.Length, 70);
  EXPECT_EQ(Settings.UploadProtocols[0].Command.Length, 62);
}

TEST_F(ConfigureTest, EscAbandonsTheFormWithTheEditsKeptAndNoQuestion) {
  Queue({Down, Down, AltE});
  FakeQueueText("Fast");
  Queue({Esc});
  // This "y" is never read. The check below requires exactly one item still pending, counting
  // script events and type-ahead together.
  FakeQueueText("y");  // would answer a question
  ASSERT_TRUE(Run(1));
  EXPECT_EQ(Settings.UploadProtocols[0].Name.Text(), "Fast");
  EXPECT_FALSE(Saved());
  EXPECT_EQ(FakeText(15, 19, 25), "ALT-E");  // row 25 still the key help
  EXPECT_EQ(FakePendingScriptEvents() + (TypeAheadEmpty() ? 0 : 1), 1u);
}

TEST_F(ConfigureTest, TheRightButtonAbandonsTheForm) {
  FakeSetMousePresent(true);
  StartInput();
  // The queued right-button press leaves the form as Esc does, with no question and no save.
  FakeQueueMouse(2, 0, 0);
  ASSERT_TRUE(Run(1));
  EXPECT_FALSE(Saved());
}

// ---- The Other form

class OtherFormTest : public ConfigureTest {
 protected:
  // A directory under the temporary one whose full path has length characters.
  fs::path DirectoryOfLength(size_t length) {
    // Appends 'd's so the full path has exactly length characters. For example, a 15-character
    // base with length 44 gets 29 'd's; length must be at least the base's size.
    std::string base = directory.string() + "/";
    fs::path made = base + std::string(length - base.size(), 'd');
    fs::create_directories(made);
    return made;
  }
};

TEST_F(OtherFormTest, AnEmptyDirectoryIsFilledWithTheCurrentOneWhenItFits) {
  // 44 characters fits the 44-cell field, so an empty directory is filled with the current one. At
  // 45 it does not fit, and the field stays empty.
  for (size_t length : {44u, 45u}) {
    Settings.DefaultUploadDirectory.Assign("");
    fs::path current = DirectoryOfLength(length);
    // Configure reads the current directory, and TearDown changes back before removing this one.
    fs::current_path(current);
    Queue({Esc});
    ASSERT_TRUE(Run(3));
    std::string want = length <= 44 ? current.string() : "";
    EXPECT_EQ(Settings.DefaultUploadDirectory.Text(), want) << length;
    EXPECT_EQ(FakeText(19, 62, 12), PadRight(want, 44, ' ')) << length;
  }
}

TEST_F(OtherFormTest, ASetDirectoryIsLeftAlone) {
  Settings.DefaultUploadDirectory.Assign("/data");
  Queue({Esc});
  ASSERT_TRUE(Run(3));
  EXPECT_EQ(Settings.DefaultUploadDirectory.Text(), "/data");
}

TEST_F(OtherFormTest, ATypedDirectoryKeepsItsCase) {
  Queue({AltE});
  FakeQueueText("/home/ann/Uploads");
  Queue({Esc});
  ASSERT_TRUE(Run(3));
  EXPECT_EQ(Settings.DefaultUploadDirectory.Text(), "/home/ann/Uploads");
}

TEST_F(OtherFormTest, AnswersAreTypedAsCapitals) {
  // Down reaches the alarm answer and Down, Down from there the whistles answer. Lowercase "n" is
  // stored as "N".
  Queue({Down});
  FakeQueueText("n");
  Queue({Down, Down});
  FakeQueueText("n");
  Queue({Esc});
  ASSERT_TRUE(Run(3));
  EXPECT_EQ(Settings.SoundAlarm.Text(), "N");
  EXPECT_EQ(Settings.WindowWhistles.Text(), "N");
}

TEST_F(OtherFormTest, ErasedAlarmAnswerBecomesYes) {
  Settings.SoundAlarm.Assign("N");
  // After Alt-E erases the alarm answer, the tidying turns the empty answer into "Y".
  Queue({Down, AltE, End, Esc});
  ASSERT_TRUE(Run(3));
  EXPECT_EQ(Settings.SoundAlarm.Text(), "Y");
}

TEST_F(OtherFormTest, ErasedMonochromeAnswerIsSavedEmpty) {
  ASSERT_EQ(Settings.MonochromeDisplay.Text(), "N");  // filled by SetColours
  // The erased monochrome answer goes into the file with length 0, and End then Enter answers yes
  // to the save.
  Queue({Down, Down, AltE, End, Enter});
  ASSERT_TRUE(Run(3));
  EXPECT_TRUE(Saved());
  SettingsBlock stored;
  std::string bytes = StoredBlock();
  ASSERT_EQ(bytes.size(), sizeof stored);
  // The section bytes are copied over a SettingsBlock so its fields can be read by name.
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(&stored));
  EXPECT_EQ(stored.MonochromeDisplay.Length, 0);
  SetColours();  // the main loop's step: the display decides again, in memory
  EXPECT_EQ(Settings.MonochromeDisplay.Text(), "N");
}

TEST_F(ConfigureTest, TidyingTheAnswersHoweverTheFormIsLeft) {
  struct Case {
    const char* Alarm;
    const char* Monochrome;
    const char* Whistles;
    const char* WantAlarm;
    const char* WantMonochrome;
    const char* WantWhistles;
  };
  // The alarm and whistles answers stay "N" only when exactly "N" and otherwise become "Y",
  // lowercase included. A monochrome answer starting with Y or N is kept whole ("NO" stays), and
  // anything else is emptied.
  const Case
      cases
          [] =
              {
                  {"N", "N", "N", "N", "N", "N"},     {"Y", "Y", "Y", "Y", "Y", "Y"},
                  {"", "", "", "Y", "", "Y"},         {"n", "y", "x", "Y", "", "Y"},
                  {"NO", "NO", "NN", "Y", "NO", "Y"},  // the first character decides the monochrome answer
                  {"?", "Q", "N", "Y", "", "N"},
              };
  // Both form 1 and form 3 are left with Esc, which shows that tidying happens whichever form ran
  // and without End.
  for (int form : {1, 3}) {
    for (const Case& c : cases) {
      Settings.SoundAlarm.Assign(c.Alarm);
      Settings.MonochromeDisplay.Assign(c.Monochrome);
      Settings.WindowWhistles.Assign(c.Whistles);
      Queue({Esc});
      ASSERT_TRUE(Run(form));
      EXPECT_EQ(Settings.SoundAlarm.Text(), c.WantAlarm) << form << " " << c.Alarm;
      EXPECT_EQ(Settings.MonochromeDisplay.Text(), c.WantMonochrome) << form << " " << c.Monochrome;
      EXPECT_EQ(Settings.WindowWhistles.Text(), c.WantWhistles) << form << " " << c.Whistles;
    }
  }
}

// ---- The save question

TEST_F(ConfigureTest, TheSaveQuestionOnRow25) {
  Queue({End});
  FakeQueueKey('n', 49);
  ASSERT_TRUE(Run(1));
  // The question spans columns 22 to 54, and columns 1 to 21 are blanked. "Yes" follows at 56 in
  // the frame colour, with the hardware cursor on it.
  EXPECT_EQ(FakeText(22, 54, 25), "Save configuration to disk? [y/n]");
  EXPECT_EQ(FakeAttr(22, 25), LabelAttr());
  EXPECT_EQ(FakeText(56, 58, 25), "Yes");
  EXPECT_EQ(FakeAttr(56, 25), AttributeOf(ColourTable[ColourFrame], ColourTable[ColourPanel]));
  EXPECT_EQ(FakeText(1, 21, 25), std::string(21, ' '));
  EXPECT_EQ(HardwareCursor.Col, 56);
  EXPECT_EQ(HardwareCursor.Row, 25);
}

TEST_F(ConfigureTest, SaveQuestionAnswers) {
  struct Case {
    const char* Name;
    Key Answer;
    bool WantSaved;
  };
  // Only n, N and Esc decline. Every other key tried here saves, Del and F1 included.
  const Case cases[] = {
      {"n", {'n', 49}, false},  {"N", {'N', 49}, false},        {"Esc", Esc, false},
      {"Enter", Enter, true},   {"y", {'y', 21}, true},         {"Space", Space, true},
      {"PgDn", PageDown, true}, {"Del", {0, ScanDelete}, true}, {"F1", {0, 59}, true},
  };
  for (const Case& c : cases) {
    // A fresh copy of the program for each case, so Saved compares against untouched bytes.
    TearDown();
    SetUp();
    Queue({Down, Down, AltE});
    FakeQueueText("Named");
    Queue({End, c.Answer});
    ASSERT_TRUE(Run(1)) << c.Name;
    EXPECT_EQ(Saved(), c.WantSaved) << c.Name;
    // The answer key is consumed, so the menu bar does not receive it.
    EXPECT_TRUE(TypeAheadEmpty()) << c.Name << ": nothing is left for the menu bar";
    EXPECT_EQ(FakePendingScriptEvents(), 0u) << c.Name;
    EXPECT_EQ(Settings.UploadProtocols[0].Name.Text(), "Named") << c.Name;
  }
}

TEST_F(ConfigureTest, AMouseClickDoesNotAnswerTheSaveQuestion) {
  FakeSetMousePresent(true);
  StartInput();
  FakeQueueKey(0, ScanEnd, 1);
  // The click queued between End and "n" is not taken as an answer. The "n" is, so nothing is
  // saved and every queued event is used up.
  FakeQueueMouse(1, 0, 0, 1);  // a click while the question waits
  FakeQueueKey('n', 49, 1);
  ASSERT_TRUE(Run(1));
  EXPECT_FALSE(Saved());
  EXPECT_EQ(FakePendingScriptEvents(), 0u);
}

TEST_F(ConfigureTest, SaveStoresTheWholeBlockWithLeftovers) {
  // A shortened name keeps the rest of its longer value past the length.
  Queue({Down, Down, AltE});
  // "Ab" over the default "Xmodem" sets the length to 2, and the stored six characters read
  // "Abodem".
  FakeQueueText("Ab");
  Queue({End, Enter});
  ASSERT_TRUE(Run(1));
  ASSERT_TRUE(Saved());
  SettingsBlock stored;
  std::string bytes = StoredBlock();
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(&stored));
  EXPECT_EQ(stored.UploadProtocols[0].Name.Text(), "Ab");
  EXPECT_EQ(std::string(stored.UploadProtocols[0].Name.Chars, 6), "Abodem");
}

TEST_F(ConfigureTest, AFailedSaveShowsItsReasonAndKeepsTheProgramAndTheEdits) {
  // The failing write makes the save fail after the question was answered yes.
  FakeFail(FakeOperation::WriteFile, ErrorAccessDenied);
  Queue({Down, Down, AltE});
  FakeQueueText("Kept");
  Queue({End, Enter});
  // The failure message waits for a key and consumes this "x", leaving nothing for the menu bar.
  FakeQueueText("x");  // the key that the failure message waits for
  ASSERT_TRUE(Run(1));
  EXPECT_FALSE(Saved());
  EXPECT_NE(FakeRowText(25).find("access denied"), std::string::npos) << FakeRowText(25);
  EXPECT_EQ(Settings.UploadProtocols[0].Name.Text(), "Kept");
  EXPECT_TRUE(TypeAheadEmpty());
  EXPECT_EQ(FakePendingScriptEvents(), 0u);
}

TEST_F(ConfigureTest, SweepsAroundTheFormAndTheQuestion) {
  // Rising as the form opens, falling after the answer; a beep marks the question.
  Queue({End, Enter});
  FakeClearSoundLog();
  ASSERT_TRUE(Run(3));
  // Only the four frequencies checked below are collected, so any other tones in the sweeps do not
  // affect the comparison.
  std::vector<unsigned> heard;
  for (const FakeToneEvent& tone : FakeTones())
    if (tone.Hertz == 1000 || tone.Hertz == 3490 || tone.Hertz == 3200 || tone.Hertz == 605)
      heard.push_back(tone.Hertz);
  // 1000 starts the rising sweep and is also the beep's tone.
  EXPECT_EQ(heard, (std::vector<unsigned>{1000, 3490, 1000, 3200, 605}));
}

}  // namespace
