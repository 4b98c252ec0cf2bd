#include "picker/row_text.h"

#include <cstdio>

#include "picker/display_name.h"
#include "screen/text.h"

namespace {

constexpr uint64_t TenDigits = 1000000000;

std::string SizeColumnText(const DirEntry& entry) {
  if (IsDirectory(entry)) return PadLeft("<DIR>", 8, ' ');
  return PadLeft(ByteCountText(entry.Size), 8, ' ');
}

std::string DateColumnText(uint32_t stamp) {
  unsigned date = stamp >> 16;
  return PadLeft(ShortDateText(1980 + (date >> 9), (date >> 5) & 15, date & 31), 9, ' ');
}

std::string TimeColumnText(uint32_t stamp) {
  unsigned time = stamp & 0xFFFF;
  return PadLeft(HourMinuteText(time >> 11, (time >> 5) & 63), 7, ' ');
}

}  // namespace

std::string BuildRowText(const DirEntry& entry) {
  if (entry.Name.empty()) return std::string(32, ' ');
  std::string text = NameColumnText(entry.Name) + " " + SizeColumnText(entry) + "  " +
                     DateColumnText(entry.Stamp) + "  " + TimeColumnText(entry.Stamp);
  return text.substr(0, RowTextWidth);
}

std::string ByteCountText(uint64_t bytes) {
  if (bytes < TenDigits) return IntText(static_cast<int64_t>(bytes));
  static const char Units[] = "KMGTPE";
  double scaled = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (scaled >= 999.5 && unit < 5) {
    scaled /= 1024;
    ++unit;
  }
  char text[16];
  std::snprintf(text, sizeof text, scaled < 9.95 ? "%.1f%c" : "%.0f%c", scaled, Units[unit]);
  return text;
}
