// Input that is not the user's: a Zmodem receiver's ZRINIT header and a
// cancel arriving while the menu or the picker waits for a key, and a start
// directory deleted before the picker opens.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <ostream>
#include <string>

#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;  // ms: generous, for loaded machines
constexpr const char* Banner = "Porthaul 6.0";

const std::string Zrinit =
    "**\x18"
    "B0100000023be50\r\n\x11";
const std::string ZmodemCancel = std::string(10, '\x18') + std::string(10, '\b');

struct Tree {
  fs::path Root, Home;
  Tree() {
    Root = fs::canonical(fs::temp_directory_path()) / ("ph-stray-" + std::to_string(std::random_device{}()));
    Home = Root / "home";
    fs::create_directories(Home / "sub");
    for (const char* name : {"a.txt", "b.txt"}) std::ofstream(Home / name) << name;
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }
};

std::string CurrentDirectoryOf(const PtySession& session) {
  std::error_code error;
  return fs::read_symlink("/proc/" + std::to_string(ProgramProcessId(session)) + "/cwd", error).string();
}

void Settle(PtySession& session) { WaitForQuiet(session, 300, Wait); }

struct StrayCase {
  const char* Name;
  std::string Keys;                // typed first: where the bytes arrive
  std::string Shows;               // on the screen once there
  std::vector<std::string> Reads;  // the stray bytes, one write each
  std::string Then;                // a key that changes the screen afterwards
};

void PrintTo(const StrayCase& c, std::ostream* out) { *out << c.Name; }

class StrayProtocolBytesTest : public testing::TestWithParam<StrayCase> {};

TEST_P(StrayProtocolBytesTest, ChangeNothingOnTheScreenOrInTheCurrentDirectory) {
  const StrayCase& c = GetParam();
  Tree tree;
  SessionOptions options;
  options.WorkingDirectory = tree.Home.string();
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, Banner, Wait)) << ScreenText(*session);
  SendBytes(*session, c.Keys);
  ASSERT_TRUE(WaitForText(*session, c.Shows, Wait)) << ScreenText(*session);
  Settle(*session);
  std::string screen = ScreenText(*session);
  std::string directory = CurrentDirectoryOf(*session);
  for (const std::string& read : c.Reads) {
    SendBytes(*session, read);
    usleep(100000);
  }
  Settle(*session);
  EXPECT_EQ(ScreenText(*session), screen);
  EXPECT_EQ(CurrentDirectoryOf(*session), directory);
  // Still waiting for keys, and reading them.
  SendBytes(*session, c.Then);
  Settle(*session);
  EXPECT_TRUE(ScreenText(*session) != screen) << "no key was read after the stray bytes";
}

const StrayCase StrayCases[] = {
    {"ZrinitAtTheMenu", "", Banner, {Zrinit}, "i"},
    {"ZrinitInThePicker", "uz", "Last Tagged:", {Zrinit}, "\x1b"},
    {"ZrinitSplitInThePicker", "uz", "Last Tagged:", {Zrinit.substr(0, 7), Zrinit.substr(7)}, "\x1b"},
    {"CancelInThePicker", "uz", "Last Tagged:", {ZmodemCancel}, "\x1b"},
    {"ZrinitTwiceInTheMenuBar", "u", "Zmodem", {Zrinit + Zrinit}, "\x1b"},
};

INSTANTIATE_TEST_SUITE_P(Waits, StrayProtocolBytesTest, testing::ValuesIn(StrayCases),
                         [](const testing::TestParamInfo<StrayCase>& p) { return p.param.Name; });

// The directory Porthaul was started in is deleted while it runs: opening
// the picker falls back to the root of the drive, as a failed change of
// directory does, and the program goes on.
TEST(StartDirectoryEndToEnd, DeletedBeforeThePickerOpensFallsBackToTheRoot) {
  Tree tree;
  fs::path gone = tree.Root / "gone";
  fs::create_directories(gone);
  SessionOptions options;
  options.WorkingDirectory = gone.string();
  SessionHandle session = StartSession(options);
  ASSERT_TRUE(WaitForText(*session, Banner, Wait)) << ScreenText(*session);
  fs::remove(gone);
  SendBytes(*session, "uz");
  ASSERT_TRUE(WaitForText(*session, "Last Tagged:", Wait)) << ScreenText(*session);
  Settle(*session);
  EXPECT_EQ(ScreenText(*session).find("Runtime error"), std::string::npos) << ScreenText(*session);
  EXPECT_EQ(CurrentDirectoryOf(*session), "/");
  SendBytes(*session, "\x1b");
  ASSERT_TRUE(WaitForTextGone(*session, "Last Tagged:", Wait)) << ScreenText(*session);
  SendBytes(*session, "q");
  ProgramEnd end = WaitForExit(*session, Wait);
  ASSERT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 0);
}

}  // namespace
