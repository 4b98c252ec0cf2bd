#include "picker/directory_list.h"

#include <algorithm>

#include "look/colours.h"
#include "picker/alike_names.h"
#include "picker/display_name.h"
#include "picker/row_text.h"
#include "picker/whole_name.h"
#include "platform/platform.h"
#include "platform/terminal/character_classes.h"
#include "screen/text.h"
#include "screen/video.h"

namespace {

constexpr char LeftTee = '\xB5';    // ╡
constexpr char RightTee = '\xC6';   // ╞
constexpr char DoubleLine = '\xCD'; // ═
constexpr char PointerRight = '\x10';
constexpr char PointerLeft = '\x11';
constexpr size_t PathWidth = 39;

uint8_t Column(int column) { return static_cast<uint8_t>(column); }

void WriteFrameText(int column, int row, const std::string& text) {
  WriteAt(Column(column), Column(row), ColourTable[ColourFrame], ColourTable[ColourPanel], text);
}

// The root of a drive is its mount point: nothing above it to list.
bool AtDriveRoot() {
  std::string current, root;
  return GetCurrentDirectory(current) == ErrorNone && DriveRoot(CurrentDriveNumber(), root) && current == root;
}

void StoreEntry(PickerState& state, const SearchRecord& record, bool atRoot, int& files, uint64_t& bytes) {
  if (record.Name == "." || (atRoot && record.Name == "..")) return;
  state.EntryList.push_back({record.Attributes, record.Stamp, record.Size, record.Name});
  ++state.Count;
  if (IsDirectory(state.EntryList.back())) return;
  bytes += record.Size;
  ++files;
}

// Every entry of the directory: the list grows with it.
void ReadEntries(PickerState& state, int& files, uint64_t& bytes) {
  ReleaseEntryList(state);
  bool atRoot = AtDriveRoot();
  SearchRecord record{};
  uint16_t code = FindFirst(record);
  while (code == ErrorNone) {
    StoreEntry(state, record, atRoot, files, bytes);
    code = FindNext(record);
  }
  if (state.Count == 0) state.EntryList.push_back({AttributeDirectory, 0, 0, ""});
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

// The sort key: a directory's name upper-cased and a file's lower-cased
// (letters of every script), compared by bytes as on the PC, where
// directories beginning with a letter come before files beginning with one
// and names beginning with a digit or punctuation keep their places. A name
// beginning with a letter beyond ASCII sorts right after the ASCII letters
// of its kind: its key starts with "Z" or "z" and a byte above every letter.
std::string FoldedName(const DirEntry& entry) {
  bool directory = IsDirectory(entry);
  std::string folded;
  if (!entry.Name.empty() && static_cast<unsigned char>(entry.Name[0]) >= 0x80 && StartsWithLetter(entry.Name))
    folded = directory ? "Z\xFF" : "z\xFF";
  AppendFoldedCase(folded, entry.Name, directory);
  return folded;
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
  WriteFrameText(state.Left + 1, 6, std::string(1, LeftTee) + "Reading..." + RightTee);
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
  // Each key is folded once; the entries are then moved into key order.
  size_t count = static_cast<size_t>(state.Count);
  std::vector<std::string> keys(count);
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) {
    keys[i] = FoldedName(state.EntryList[i]);
    order[i] = i;
  }
  const std::vector<DirEntry>& entries = state.EntryList;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    int byKey = keys[a].compare(keys[b]);
    if (byKey != 0) return byKey < 0;
    return entries[a].Name < entries[b].Name;
  });
  std::vector<DirEntry> sorted;
  sorted.reserve(state.EntryList.size());
  for (size_t i : order) sorted.push_back(std::move(state.EntryList[i]));
  for (size_t i = count; i < state.EntryList.size(); ++i) sorted.push_back(std::move(state.EntryList[i]));
  state.EntryList = std::move(sorted);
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
  state.EntryList.clear();
  state.Count = 0;
  state.Alike.clear();
}
