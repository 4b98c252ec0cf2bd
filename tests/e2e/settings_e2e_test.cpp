// The Settings block inside the built program, found independently with
// readelf: the defaults as built, and a copy whose block the test rewrites
// itself, started to show that the program takes its values from its file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tests/e2e/program_file.h"
#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int Wait = 10000;
constexpr const char* Banner = "Porthaul 6.0";

// One stored field: length byte, then the characters, zero after them.
void Store(std::string& block, size_t offset, size_t capacity, const std::string& text) {
  block[offset] = static_cast<char>(text.size());
  for (size_t i = 0; i < capacity; ++i) block[offset + 1 + i] = i < text.size() ? text[i] : '\0';
}

// The block of a freshly built program, field by field from the layout.
std::string DefaultBlock() {
  std::string block(764, '\0');
  Store(block, 0, 2, "Y");
  Store(block, 3, 2, "");
  Store(block, 6, 2, "Y");
  Store(block, 9, 70, "DSZ sz -r ^");
  Store(block, 80, 70, "DSZ sb -k ^");
  const char* upload[3][2] = {{"Xmodem", "DSZ sx ^"}, {"Jmodem", "JMODEM S1 ^"}, {"Kmodem", "DSZ sx -k ^"}};
  const char* download[3][2] = {{"Xmodem", "DSZ rx ^"}, {"Jmodem", "JMODEM R1 ^"}, {"Kmodem", "DSZ rx -c ^"}};
  for (size_t i = 0; i < 3; ++i) {
    Store(block, 151 + 71 * i, 7, upload[i][0]);
    Store(block, 159 + 71 * i, 62, upload[i][1]);
    Store(block, 551 + 71 * i, 7, download[i][0]);
    Store(block, 559 + 71 * i, 62, download[i][1]);
  }
  Store(block, 364, 44, "");
  Store(block, 409, 70, "DSZ rz -r");
  Store(block, 480, 70, "DSZ rb");
  return block;
}

class SettingsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("porthaul-set-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    program = root / "porthaul";
    fs::copy_file(PorthaulBinary(), program);
  }
  void TearDown() override { fs::remove_all(root); }

  SessionHandle StartCopy() {
    SessionOptions options;
    options.Program = program.string();
    SessionHandle session = StartSession(options);
    EXPECT_TRUE(WaitForText(*session, Banner, Wait)) << ScreenText(*session);
    WaitForQuiet(*session, 150, Wait);
    return session;
  }

  fs::path root, program;
};

TEST_F(SettingsEndToEnd, TheBuiltProgramHoldsTheDefaultsWhereItsSectionHeadersSay) {
  uint64_t offset = 0, size = 0;
  ASSERT_TRUE(SettingsSectionOf(program, root, offset, size));
  ASSERT_EQ(size, 764u);
  std::string image = ReadBytes(program);
  ASSERT_LE(offset + size, image.size());
  EXPECT_TRUE(image.substr(offset, size) == DefaultBlock());
}

TEST_F(SettingsEndToEnd, AProgramStartsWithTheValuesInItsFileAndClampsADamagedLength) {
  uint64_t offset = 0, size = 0;
  ASSERT_TRUE(SettingsSectionOf(program, root, offset, size));
  std::string image = ReadBytes(program);
  std::string block = image.substr(offset, size);
  Store(block, 3, 2, "Y");                    // monochrome colours
  Store(block, 151 + 71, 7, "Patchd");        // upload protocol 2
  Store(block, 551 + 142, 7, "Damaged");      // download protocol 3 ...
  block[551 + 142] = static_cast<char>(250);  // ... with a length past its capacity
  image.replace(offset, size, block);
  {
    std::ofstream out(program, std::ios::binary | std::ios::trunc);
    out << image;
  }
  SessionHandle session = StartCopy();
  SendBytes(*session, "u");
  EXPECT_TRUE(WaitForText(*session, " Patchd ", Wait)) << ScreenText(*session);
  SendBytes(*session, "\x1b[C");  // Right: the Download box
  EXPECT_TRUE(WaitForText(*session, " Damaged ", Wait)) << ScreenText(*session);
  // The monochrome set: the bar on light grey.
  EXPECT_EQ(CellAt(*session, 40, 2).Background, 7);
  SendKey(*session, TerminalKey::Escape);
  WaitForQuiet(*session, 150, Wait);
  SendBytes(*session, "q");
  ProgramEnd end = WaitForExit(*session, Wait);
  EXPECT_TRUE(end.Ended);
  EXPECT_EQ(end.ExitCode, 0);
  EXPECT_TRUE(ReadBytes(program) == image) << "running the program changes nothing";
}

}  // namespace
