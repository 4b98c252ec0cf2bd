// Shared by the transfer tests: the fake platform with default settings, a
// real temporary directory tree to pick from, and key scripts for the picker
// and the editor.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "look/colours.h"
#include "look/settings.h"
#include "platform/fake_platform.h"
#include "platform/video_memory.h"
#include "screen/key_codes.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace transfer_test {

namespace fs = std::filesystem;

// home holds a.txt and b.txt (listed after ".." at positions 2 and 3), two
// holds x.txt; the process's current directory is home during a test.
class TransferFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = fs::current_path();
    std::random_device random;
    root_ = fs::temp_directory_path() /
            ("porthaul-transfer-" + std::to_string(random()) + "-" + std::to_string(random()));
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "two");
    root_ = fs::canonical(root_);
    home_ = (root_ / "home").string();
    two_ = (root_ / "two").string();
    Write(home_ + "/a.txt", "aaa");
    Write(home_ + "/b.txt", "bbb");
    Write(two_ + "/x.txt", "xxx");
    ResetProgram();
  }
  // The fake platform and the settings as at start, home current, no
  // FILES.LST: for each case of a table.
  void ResetProgram() {
    FakeReset();
    DetectVideo();
    StartWindows();
    Settings = DefaultSettings();
    Settings.WindowWhistles.Assign("N");  // the sound log then holds only the alarm and clicks
    SetColours();
    fs::current_path(home_);
    fs::remove(ListFile());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::current_path(before_, ignored);
    fs::remove_all(root_, ignored);
  }

  static void Write(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
  }
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::string ListFile() const { return home_ + "/FILES.LST"; }

  // Picker keys: the first file of home (a.txt).
  static void PickFirstFile() {
    FakeQueueExtended(ScanDown);
    FakeQueueText("\r");
  }
  // Picker keys: the last entry of home.
  static void PickLastEntry() {
    FakeQueueExtended(ScanEnd);
    FakeQueueText("\r");
  }
  // Picker keys: tag a.txt in home and x.txt in two, Enter: FILES.LST in home.
  static void TagFromTwoDirectories() {
    FakeQueueExtended(ScanDown);
    FakeQueueText(" ");  // a.txt; the highlight moves to b.txt
    FakeQueueExtended(ScanHome);
    FakeQueueText("\r");  // ".." to the tree, which holds home and two
    FakeQueueExtended(ScanEnd);
    FakeQueueText("\r");  // two
    FakeQueueExtended(ScanDown);
    FakeQueueText(" ");  // x.txt, the last entry: the highlight stays
    FakeQueueText("\r");
  }
  static void Escape() { FakeQueueKey(27); }
  // A key that arrives afterMs after the last one taken: it ends the alarm.
  static void KeyAfter(int afterMs) { FakeQueueKey('k', 0, afterMs); }

  static std::string OnlyArgumentText() {
    EXPECT_EQ(FakeChildRuns().size(), 1u);
    return FakeChildRuns().empty() ? "" : FakeChildRuns()[0].ArgumentText;
  }
  // The first row holding text, or 0.
  static int RowStartingWith(const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (FakeRowText(row).compare(0, text.size(), text) == 0) return row;
    return 0;
  }

  fs::path before_, root_;
  std::string home_, two_;
};

inline std::string Quoted(const std::string& path) { return "'" + path + "'"; }

}  // namespace transfer_test
