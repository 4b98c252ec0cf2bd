// The configuration forms end to end: a copy of the built program edited in
// a pseudo-terminal, saved into itself, started again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "tests/e2e/program_file.h"
#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;  // ms: generous, for loaded machines
constexpr const char* Banner = "Porthaul 6.0";
constexpr const char* SaveQuestion = "Save configuration to disk? [y/n]";

int Shell(const std::string& command) { return std::system(command.c_str()); }

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A stored BoundedString of the block: length byte and characters.
std::string StoredText(const std::string& block, size_t offset) {
  return block.substr(offset + 1, static_cast<uint8_t>(block[offset]));
}
constexpr size_t ZmodemUploadOffset = 9;
constexpr size_t UploadName1Offset = 151;

class ConfigureEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("porthaul-cfg-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "work");
    program = root / "porthaul";
    fs::copy_file(PorthaulBinary(), program);
    original = ReadBytes(PorthaulBinary());
    recorder = root / "recorder";
    record = root / "recorded.txt";
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$2\" > " << Quoted(record) << "\n";
    fs::permissions(recorder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    std::ofstream(root / "work" / "sendme.txt") << "payload\n";
  }
  void TearDown() override { fs::remove_all(root); }

  SessionHandle Start() {
    SessionOptions options;
    options.Program = program.string();
    options.WorkingDirectory = (root / "work").string();
    options.Environment["COMSPEC"] = recorder.string();
    SessionHandle session = StartSession(options);
    EXPECT_TRUE(WaitForText(*session, Banner, Wait)) << ScreenText(*session);
    return session;
  }
  static void Settle(PtySession& session) { WaitForQuiet(session, 150, Wait); }
  // Configure, Uploads; then protocol name 1 erased and typed anew.
  static void OpenUploadsAndRenameProtocol1(PtySession& session, const std::string& name) {
    SendBytes(session, "c");
    ASSERT_TRUE(WaitForText(session, "Uploads", Wait));
    SendBytes(session, "u");
    ASSERT_TRUE(WaitForText(session, "Zmodem Upload Commandline:", Wait)) << ScreenText(session);
    Settle(session);
    SendKey(session, TerminalKey::Down);
    SendKey(session, TerminalKey::Down);
    SendBytes(session,
              "\x1b"
              "e");  // Alt-E
    Settle(session);
    SendBytes(session, name);
    Settle(session);
  }
  // The Upload box shows the name (and the main loop's bar is back).
  static bool UploadMenuShows(PtySession& session, const std::string& name) {
    SendBytes(session, "u");
    bool shown = WaitForText(session, " " + name, Wait);
    SendKey(session, TerminalKey::Escape);
    Settle(session);
    return shown;
  }
  // Uploads form: protocol name 1 and the Zmodem upload template changed,
  // End, Enter at the save question; the menu shows the name at once.
  void SaveNameAndTemplate(const std::string& name, const std::string& zmodemTemplate) {
    SessionHandle session = Start();
    OpenUploadsAndRenameProtocol1(*session, name);
    SendKey(*session, TerminalKey::Up);
    SendKey(*session, TerminalKey::Up);
    SendBytes(*session,
              "\x1b"
              "e");
    Settle(*session);
    SendBytes(*session, zmodemTemplate);
    Settle(*session);
    SendKey(*session, TerminalKey::End);
    ASSERT_TRUE(WaitForText(*session, SaveQuestion, Wait)) << ScreenText(*session);
    SendKey(*session, TerminalKey::Enter);
    ASSERT_TRUE(WaitForText(*session, Banner, Wait)) << ScreenText(*session);
    EXPECT_TRUE(UploadMenuShows(*session, name)) << ScreenText(*session);
    Quit(*session);
  }
  static void Quit(PtySession& session) {
    SendBytes(session, "q");
    ProgramEnd end = WaitForExit(session, Wait);
    EXPECT_TRUE(end.Ended);
    EXPECT_EQ(end.ExitCode, 0);
  }

  fs::path root, program, recorder, record;
  std::string original;
};

TEST_F(ConfigureEndToEnd, SavedNameShowsAtOnceAndAfterTheNextStart) {
  SaveNameAndTemplate("Fastzm", "NEWZ sz -r ^");
  // The copy differs from the original only in the Settings block.
  std::string saved = ReadBytes(program);
  uint64_t offset = 0, size = 0;
  ASSERT_TRUE(SettingsSectionOf(program, root, offset, size));
  ASSERT_EQ(size, 764u);
  ASSERT_EQ(saved.size(), original.size());
  EXPECT_TRUE(saved.compare(0, offset, original, 0, offset) == 0);
  EXPECT_TRUE(saved.compare(offset + size, std::string::npos, original, offset + size) == 0);
  std::string block = saved.substr(offset, size);
  EXPECT_EQ(StoredText(block, UploadName1Offset), "Fastzm");
  EXPECT_EQ(StoredText(block, ZmodemUploadOffset), "NEWZ sz -r ^");

  SessionHandle session = Start();
  EXPECT_TRUE(UploadMenuShows(*session, "Fastzm")) << ScreenText(*session);
  Quit(*session);
}

// The next start builds the Zmodem upload's command from the saved template:
// Upload, Zmodem, the file picked with Enter, handed to the interpreter.
TEST_F(ConfigureEndToEnd, TheNextStartUsesTheSavedTemplate) {
  SaveNameAndTemplate("Fastzm", "NEWZ sz -r ^");
  SessionHandle session = Start();
  SendBytes(*session, "u");
  ASSERT_TRUE(WaitForText(*session, "Zmodem", Wait));
  SendBytes(*session, "z");
  ASSERT_TRUE(WaitForText(*session, "sendme", Wait)) << ScreenText(*session);  // in the 8.3 layout
  Settle(*session);
  SendKey(*session, TerminalKey::Down);
  SendKey(*session, TerminalKey::Enter);
  ASSERT_TRUE(WaitForText(*session, "End: ", Wait)) << ScreenText(*session);
  SendBytes(*session, " ");
  EXPECT_TRUE(WaitForExit(*session, Wait).Ended);
  ASSERT_TRUE(fs::exists(record));
  std::string command = ReadBytes(record);
  EXPECT_EQ(command.rfind("NEWZ sz -r ", 0), 0u) << command;
  EXPECT_NE(command.find("sendme.txt"), std::string::npos) << command;
}

TEST_F(ConfigureEndToEnd, EscKeepsTheNameForThisRunAndSavesNothing) {
  {
    SessionHandle session = Start();
    OpenUploadsAndRenameProtocol1(*session, "Tmpnam");
    SendKey(*session, TerminalKey::Escape);
    ASSERT_TRUE(WaitForText(*session, Banner, Wait)) << ScreenText(*session);
    EXPECT_EQ(ScreenText(*session).find(SaveQuestion), std::string::npos);
    EXPECT_TRUE(UploadMenuShows(*session, "Tmpnam")) << ScreenText(*session);
    Quit(*session);
  }
  EXPECT_TRUE(ReadBytes(program) == original);
  SessionHandle session = Start();
  EXPECT_TRUE(UploadMenuShows(*session, "Xmodem")) << ScreenText(*session);
  EXPECT_EQ(ScreenText(*session).find("Tmpnam"), std::string::npos);
  Quit(*session);
}

// PgDn answers the question as one whole key: it saves, and its second half
// is not left for the menu bar (where it would read as "Q" and quit).
TEST_F(ConfigureEndToEnd, PageDownAtTheSaveQuestionSavesAndLeavesNothingBehind) {
  SessionHandle session = Start();
  OpenUploadsAndRenameProtocol1(*session, "Pgdown");
  SendKey(*session, TerminalKey::End);
  ASSERT_TRUE(WaitForText(*session, SaveQuestion, Wait)) << ScreenText(*session);
  SendKey(*session, TerminalKey::PageDown);
  ASSERT_TRUE(WaitForText(*session, Banner, Wait)) << ScreenText(*session);
  Settle(*session);
  EXPECT_FALSE(WaitForExit(*session, 300).Ended);
  EXPECT_TRUE(UploadMenuShows(*session, "Pgdown")) << ScreenText(*session);
  Quit(*session);
  EXPECT_FALSE(ReadBytes(program) == original);
}

// As an ordinary user the program's directory cannot be written: the save
// fails, says why, and the program and the edits stay.
TEST_F(ConfigureEndToEnd, AFailedSaveAsAnUnprivilegedUserKeepsTheProgramRunning) {
  if (Shell("test \"$(id -u)\" -eq 0 && command -v setpriv > /dev/null") != 0)
    GTEST_SKIP() << "needs root to run the program as another user";
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  SessionOptions options;
  options.Program = "/usr/bin/setpriv";
  options.Arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", program.string()};
  options.WorkingDirectory = (root / "work").string();
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, Banner, Wait)) << ScreenText(*session);
  OpenUploadsAndRenameProtocol1(*session, "Nosave");
  SendKey(*session, TerminalKey::End);
  ASSERT_TRUE(WaitForText(*session, SaveQuestion, Wait)) << ScreenText(*session);
  SendKey(*session, TerminalKey::Enter);
  ASSERT_TRUE(WaitForText(*session, "Settings not saved", Wait)) << ScreenText(*session);
  EXPECT_TRUE(WaitForText(*session, "access denied", Wait)) << ScreenText(*session);
  Settle(*session);
  SendBytes(*session, "x");
  ASSERT_TRUE(WaitForText(*session, Banner, Wait)) << ScreenText(*session);
  EXPECT_TRUE(UploadMenuShows(*session, "Nosave")) << ScreenText(*session);
  Quit(*session);
  EXPECT_TRUE(ReadBytes(program) == original);
  std::set<std::string> names;  // no temporary copy left behind
  for (const auto& entry : fs::directory_iterator(root)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"porthaul", "recorder", "work"}));
}

}  // namespace
