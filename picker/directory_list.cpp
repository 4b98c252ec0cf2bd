#include "picker/directory_list.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string_view>

#include "look/colours.h"
#include "picker/alike_names.h"
#include "picker/display_name.h"
#include "picker/name_order.h"
#include "picker/row_text.h"
#include "picker/whole_name.h"
#include "platform/platform.h"
#include "screen/text.h"
#include "screen/video.h"

namespace {

constexpr char LeftTee = '\xB5';    // ╡
constexpr char RightTee = '\xC6';   // ╞
constexpr char DoubleLine = '\xCD'; // ═
constexpr char PointerRight = '\x10';
constexpr char PointerLeft = '\x11';
constexpr size_t PathWidth = 39;
constexpr int64_t CountInterval = 100;  // ms between counts drawn while a directory is read

uint8_t Column(int column) { return static_cast<uint8_t>(column); }

void WriteFrameText(int column, int row, const std::string& text) {
  WriteAt(Column(column), Column(row), ColourTable[ColourFrame], ColourTable[ColourPanel], text);
}

// The root of a drive is its mount point: nothing above it to list.
bool AtDriveRoot() {
  std::string current, root;
  return GetCurrentDirectory(current) == ErrorNone && DriveRoot(CurrentDriveNumber(), root) && current == root;
}

// The top frame while the directory is read: "Reading...", and after the
// first interval the count of entries read so far.
void DrawReadingLine(const PickerState& state, int count) {
  std::string text = "Reading...";
  if (count > 0) text += " " + IntText(count) + " entries";
  WriteFrameText(state.Left + 1, 6, std::string(1, LeftTee) + text + RightTee);
}

// False when the entry list has no room for it: the reading ends there.
bool StoreFound(PickerState& state, const FoundEntry& found, bool atRoot, int& files, uint64_t& bytes) {
  if (found.Name == "." || (atRoot && found.Name == "..")) return true;
  if (state.Count == std::numeric_limits<int>::max() ||
      !StoreEntry(state.EntryList, found.Attributes, found.Stamp, found.Size, found.Name))
    return false;
  ++state.Count;
  if ((found.Attributes & AttributeDirectory) != 0) return true;
  bytes += found.Size;
  ++files;
  return true;
}

// Every entry of the directory: the list grows with it. While a long
// reading goes on, the count moves on the top frame.
void ReadEntries(PickerState& state, int& files, uint64_t& bytes) {
  ReleaseEntryList(state);
  bool atRoot = AtDriveRoot();
  int64_t shownAt = ClockMilliseconds();
  SearchWholeDirectory([&](std::span<const FoundEntry> run) {
    for (const FoundEntry& found : run)
      if (!StoreFound(state, found, atRoot, files, bytes)) return false;
    int64_t now = ClockMilliseconds();
    if (now - shownAt >= CountInterval) {
      DrawReadingLine(state, state.Count);
      ShowScreen();
      shownAt = now;
    }
    return true;
  });
  if (state.Count == 0) StoreEntry(state.EntryList, AttributeDirectory, 0, 0, "");
}

// The first columns of a shown path, at most width of them; a double-width
// character that would not fit whole is left out.
CellLine PathStart(const std::vector<ShownCharacter>& path, size_t width) {
  CellLine line;
  for (const ShownCharacter& character : path) {
    if (line.Characters.size() + character.Columns > width) break;
    line.Append(character);
  }
  return line;
}

// The top frame: the current directory's path, cut to 39 columns, with
// "/" and then "*.*" after it; the path in its own script like the names.
void DrawPathLine(const PickerState& state) {
  std::string path;
  GetCurrentDirectory(path);
  std::vector<ShownCharacter> characters = ShownName(path);
  if (path.empty() || path.back() != '/') characters.push_back({'/', 1, {}});
  CellLine shown = PathStart(characters, PathWidth);
  WriteFrameText(state.Left + 2, 6, PadRight(shown.Characters + "*.*" + RightTee, 43, DoubleLine));
  PutCellTexts(Column(state.Left + 2), 6, shown.Texts);
}

void DrawTotals(const PickerState& state, int files, uint64_t bytes) {
  WriteFrameText(state.Left + 1, 21, std::string(1, LeftTee) + IntText(files) + " file(s) " +
                                         IntText(bytes) + " bytes" + RightTee);
}

// Enters path; a directory that vanished (it has no name any more) counts
// as a failed change.
uint16_t TryEnter(const std::string& path) {
  uint16_t code = ::ChangeDirectory(path);
  if (code != ErrorNone) return code;
  std::string now;
  return GetCurrentDirectory(now);
}

std::string RootOfCurrentDrive() {
  std::string root;
  if (!DriveRoot(CurrentDriveNumber(), root)) root = "/";
  return root;
}

void FallBackToRoot(uint16_t code, const std::string& root) {
  if (code == ErrorNone) return;
  code = TryEnter(root);
  if (code != ErrorNone) RuntimeErrorStop(code);
}

}  // namespace

void ReadDirectory(PickerState& state) {
  DrawPanel(state.Left, 6, state.Left + 45, 21, ColourTable[ColourFrame], ColourTable[ColourPanel], true);
  DrawReadingLine(state, 0);
  ShowScreen();  // the frame at once, before a long reading
  int files = 0;
  uint64_t bytes = 0;
  ReadEntries(state, files, bytes);
  if (state.Count > 1) SortEntries(state);
  state.Alike = FindAlikeNames(state.EntryList, state.Count);
  DrawPathLine(state);
  DrawTotals(state, files, bytes);
  for (int row = 2; row <= ListRows && row <= state.Count; ++row) DrawRow(state, row, row, false);
  state.Cursor = 1;
  state.CursorRow = 1;
  DrawRow(state, 1, 1, true);
}

void DrawRow(PickerState& state, int position, int row, bool highlighted) {
  const DirEntry& entry = state.EntryList[position - 1];
  CellLine cells = BuildRowCells(entry, state.Alike);
  state.RowText = std::move(cells.Characters);
  state.RowTexts.clear();
  if (!cells.AllPlain()) state.RowTexts = std::move(cells.Texts);
  state.RowColour = IsDirectory(entry) ? ColourTable[ColourFrame] : ColourTable[ColourText];
  int screenRow = 6 + row;
  if (!highlighted) {
    DrawOldRowPlain(state, screenRow);
    return;
  }
  WriteAt(Column(state.Left + 1), Column(screenRow), ColourTable[ColourStamp], ColourTable[ColourHighlightBack],
          PointerRight + std::string(RowTextWidth, ' ') + PointerLeft);
  WriteAt(Column(state.Left + 2), Column(screenRow), ColourTable[ColourHighlight], ColourTable[ColourHighlightBack], state.RowText);
  PutCellTexts(Column(state.Left + 2), Column(screenRow), state.RowTexts);
  DrawWholeName(state, entry);
}

void DrawOldRowPlain(const PickerState& state, int screenRow) {
  WriteAt(Column(state.Left + 1), Column(screenRow), state.RowColour, ColourTable[ColourPanel],
          " " + state.RowText + " ");
  PutCellTexts(Column(state.Left + 2), Column(screenRow), state.RowTexts);
}

void SortEntries(PickerState& state) {
  // The records move; the names stay where they were stored.
  const EntryStore& store = state.EntryList;
  SortStoredEntries(state.EntryList, static_cast<size_t>(state.Count), [&store](const StoredEntry& a, const StoredEntry& b) {
    return CompareNames(NameOf(store, a), (AttributesOf(store, a) & AttributeDirectory) != 0, NameOf(store, b),
                        (AttributesOf(store, b) & AttributeDirectory) != 0) < 0;
  });
}

void EnterDirectoryOrRoot(const std::string& path) {
  std::string root = RootOfCurrentDrive();
  FallBackToRoot(TryEnter(path), root);
}

void ChangeDirectory(PickerState& state, const std::string& path) {
  EnterDirectoryOrRoot(path);
  ReleaseEntryList(state);
  ReadDirectory(state);
}

void ChangeDrive(PickerState& state, char letter) {
  std::string root = RootOfCurrentDrive();
  int driveNumber = (letter & ~0x20) - 'A' + 1;
  std::string driveRoot;
  FallBackToRoot(DriveRoot(driveNumber, driveRoot) ? TryEnter(driveRoot) : uint16_t{ErrorInvalidDrive},
                 root);
  ReleaseEntryList(state);
  ReadDirectory(state);
}

void ReleaseEntryList(PickerState& state) {
  ReleaseEntries(state.EntryList);
  state.Count = 0;
  state.Alike.clear();
}
