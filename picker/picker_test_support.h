// Shared by the picker's tests: a real temporary directory tree, the fake
// platform set up for drawing, and a checker of the list's state against
// the screen.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "look/colours.h"
#include "look/settings.h"
#include "picker/picker_state.h"
#include "picker/row_text.h"
#include "platform/fake_platform.h"
#include "screen/video.h"

namespace picker_test {

namespace fs = std::filesystem;

// A directory under the system's temporary directory, removed with all it
// holds; the process's current directory is put back as it was.
class TemporaryTree {
 public:
  TemporaryTree() : before_(fs::current_path()) {
    std::random_device random;
    root_ = fs::temp_directory_path() /
            ("porthaul-picker-" + std::to_string(random()) + "-" + std::to_string(random()));
    fs::create_directory(root_);
    root_ = fs::canonical(root_);
  }
  ~TemporaryTree() {
    std::error_code ignored;
    fs::current_path(before_, ignored);
    fs::remove_all(root_, ignored);
  }
  std::string Path(const std::string& relative = "") const {
    return relative.empty() ? root_.string() : (root_ / relative).string();
  }
  std::string MakeDirectory(const std::string& relative) const {
    fs::create_directories(root_ / relative);
    return Path(relative);
  }
  std::string MakeFile(const std::string& relative, size_t size = 0) const {
    std::ofstream(root_ / relative, std::ios::binary) << std::string(size, 'x');
    return Path(relative);
  }

 private:
  fs::path before_;
  fs::path root_;
};

// Sets the last write of path to a local date and time.
inline void SetStamp(const std::string& path, int year, int month, int day, int hour, int minute) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
  fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Packed FAT stamp of a date and time.
inline uint32_t Stamp(int year, int month, int day, int hour, int minute) {
  uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
  return date << 16 | static_cast<uint32_t>(hour << 11 | minute << 5);
}

inline SearchRecord Injected(const std::string& name, uint64_t size, uint32_t stamp,
                             uint8_t attributes = AttributeArchive) {
  return SearchRecord{name, attributes, stamp, size, nullptr};
}

// The fake platform with a colour display and default settings.
inline void ResetScreenAndSettings() {
  FakeReset();
  DetectVideo();
  Settings = DefaultSettings();
  SetColours();
}

inline uint8_t Attr(int entryFg, int entryBg) {
  return AttributeOf(ColourTable[entryFg], ColourTable[entryBg]);
}

// What is wrong with the list between keystrokes, or "" when nothing is:
// window row r shows entry Cursor - CursorRow + r (the bar on CursorRow,
// plain rows elsewhere, blank rows past the last entry), the top entry is
// never below 1, a full window never runs past the last entry, a short list
// stands with entry k on row k, and RowText describes the highlighted entry.
inline std::string ListProblems(const PickerState& state) {
  const int count = state.Count;
  const int top = state.Cursor - state.CursorRow + 1;
  if (state.CursorRow < 1 || state.CursorRow > ListRows) return "CursorRow out of 1..14";
  if (state.Cursor < 1 || state.Cursor > std::max(count, 1)) return "Cursor out of the list";
  if (top < 1) return "top entry below 1";
  if (count >= ListRows && top + ListRows - 1 > count) return "bottom row beyond the last entry";
  if (count < ListRows && state.CursorRow != state.Cursor) return "short list: CursorRow != Cursor";
  const DirEntry& current = state.EntryList[state.Cursor - 1];
  if (state.RowText != BuildRowText(current, state.Alike)) return "RowText is not the highlighted entry's";
  std::string wholeName = FakeText(state.Left, state.Left + 45, 5);
  std::string expectedName = " " + FitToColumns(ShownName(current.Name), 44, &state.Alike).Characters + " ";
  if (wholeName != expectedName) return "the whole-name row is not the highlighted entry's";
  if (FakeAttr(state.Left, 5) != Attr(4, 5)) return "the whole-name row's colours differ";
  const int left = state.Left;
  for (int row = 1; row <= ListRows; ++row) {
    const int screenRow = 6 + row, position = top + row - 1;
    const std::string where = " on window row " + std::to_string(row);
    std::string shown = FakeText(left + 1, left + 44, screenRow);
    if (position > std::max(count, 1)) {
      if (shown != std::string(44, ' ')) return "text past the last entry" + where;
      continue;
    }
    const DirEntry& entry = state.EntryList[position - 1];
    std::string text = BuildRowText(entry, state.Alike);
    if (row == state.CursorRow) {
      std::string bar = "\x10" + text + std::string(42 - text.size(), ' ') + "\x11";
      if (shown != bar) return "highlight bar differs" + where;
      if (FakeAttr(left + 2, screenRow) != Attr(4, 5) || FakeAttr(left + 1, screenRow) != Attr(2, 5))
        return "highlight colours differ" + where;
      continue;
    }
    if (shown != " " + text + " ") return "plain row differs" + where;
    uint8_t colour = IsDirectory(entry) ? ColourTable[ColourFrame] : ColourTable[ColourText];
    if (FakeAttr(left + 2, screenRow) != AttributeOf(colour, ColourTable[ColourPanel]))
      return "plain colour differs" + where;
  }
  return "";
}

}  // namespace picker_test
