/*
 * Builds one list row as cells: the name column from NameColumnCells, then size, date and time
 * unpacked from the packed stamp, cut to RowTextWidth; BuildRowText keeps only the characters.
 */
#include "picker/row_text.h"

#include "picker/display_name.h"
#include "screen/text.h"

namespace {

std::string SizeColumnText(const DirEntry& entry) {
  if (IsDirectory(entry)) return PadLeft("<DIR>", 8, ' ');
  return PadLeft(ByteCountText(entry.Size), 8, ' ');
}

std::string DateColumnText(uint32_t stamp) {
  // The date half holds years since 1980 from bit 9, the month in bits 5 to 8 and the day in bits
  // 0 to 4.
  unsigned date = stamp >> 16;
  return PadLeft(ShortDateText(1980 + (date >> 9), (date >> 5) & 15, date & 31), 9, ' ');
}

std::string TimeColumnText(uint32_t stamp) {
  unsigned time = stamp & 0xFFFF;
  return PadLeft(HourMinuteText(time >> 11, (time >> 5) & 63), 7, ' ');
}

}  // namespace

CellLine BuildRowCells(const DirEntry& entry, const AlikeNames& alike) {
  CellLine row;
  if (entry.Name.empty()) {
    row.Append(std::string(32, ' '));
    return row;
  }
  row = NameColumnCells(entry.Name, &alike);
  std::string rest =
      " " + SizeColumnText(entry) + "  " + DateColumnText(entry.Stamp) + "  " + TimeColumnText(entry.Stamp);
  // Only the room left after the name is taken, so a 9-digit size drops the time's last character.
  row.Append(std::string_view(rest).substr(0, RowTextWidth - row.Characters.size()));
  return row;
}

std::string BuildRowText(const DirEntry& entry, const AlikeNames& alike) {
  return BuildRowCells(entry, alike).Characters;
}
