#include "picker/directory_list.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "look/colours.h"
#include "picker/alike_names.h"
#include "picker/display_name.h"
#include "picker/name_order.h"
#include "picker/row_text.h"
#include "picker/whole_name.h"
#include "platform/platform.h"
#include "platform/type_ahead.h"
#include "screen/text.h"
#include "screen/keyboard.h"
#include "screen/windows.h"
#include "screen/video.h"

namespace {

constexpr char LeftTee = '\xB5';     // ╡
constexpr char RightTee = '\xC6';    // ╞
constexpr char DoubleLine = '\xCD';  // ═
constexpr char PointerRight = '\x10';
constexpr char PointerLeft = '\x11';
constexpr size_t PathWidth = 39;
constexpr int64_t CountInterval = 100;   // ms between counts drawn while a directory is read
constexpr int64_t FirstCountAfter = 20;  // ms: a reading that lasts shows its frame and count then
constexpr int64_t LookInterval = 20;     // ms between looks at the keyboard during a listing

uint8_t Column(int column) { return static_cast<uint8_t>(column); }

void WriteFrameText(int column, int row, const std::string& text) {
  WriteAt(Column(column), Column(row), ColourTable[ColourFrame], ColourTable[ColourPanel], text);
}

// The root of a drive is its mount point: nothing above it to list.
bool AtDriveRoot() {
  std::string current, root;
  return GetCurrentDirectory(current) == ErrorNone && DriveRoot(CurrentDriveNumber(), root) &&
         current == root;
}

// The bottom frame while a long listing goes on: what it is doing.
void DrawCountLine(const PickerState& state, const std::string& text) {
  WriteFrameText(state.Left + 1, 21, PadRight(std::string(1, LeftTee) + text + RightTee, 44, DoubleLine));
  ShowScreen();
}

std::string ReadingText(int count) { return "Reading... " + IntText(count) + " entries"; }

// Takes Esc out of the type-ahead buffer, with the keys typed before it;
// false, taking nothing, when no Esc waits there.
bool TakeEscape() {
  uint16_t tail = ReadBiosWord(TypeAheadTailOffset);
  bool found = false;
  for (uint16_t at = ReadBiosWord(TypeAheadHeadOffset); at != tail && !found;)
    found = BiosDataArea[at] == KeyEscape, at = at == TypeAheadLastSlot ? TypeAheadFirstSlot : at + 2;
  for (uint8_t character = 0, scanCode = 0; found && character != KeyEscape;)
    TypeAheadTake(character, scanCode);
  return found;
}

// A listing that can be left: Esc (the picker closes, as on Esc in the
// list) and the ending signals (Ctrl-C, Ctrl-\: they act where the
// terminal's input is taken in) are looked for between its steps.
struct Listing {
  PickerState& State;
  int64_t LookedAt = ClockMilliseconds();
  int64_t ShownAt = LookedAt - (CountInterval - FirstCountAfter);  // the first count comes sooner
  bool Left = false;                                               // Esc: the picker closes
  bool Long = false;                                               // a count has been shown
  bool Full = false;                                               // the reading stopped for want of memory

  bool GoOn() {
    if (Left) return false;
    int64_t now = ClockMilliseconds();
    if (now - LookedAt < LookInterval) return true;
    LookedAt = now;
    Left = KeyWaiting() && TakeEscape();
    return !Left;
  }
};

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

constexpr size_t ReserveBytes = 4 << 20;  // kept while reading, for what follows a reading cut short
constexpr size_t StepEntries = 1024;      // entries stored between two looks at the keyboard

// Every entry of the directory: the list grows with it. While a long
// reading goes on, the count moves on the bottom frame. A reserve is held
// while reading: when an entry cannot be stored, the reading ends there
// and the reserve is given back for the sort and the drawing.
void ReadEntries(Listing& listing, int& files, uint64_t& bytes) {
  PickerState& state = listing.State;
  ReleaseEntryList(state);
  bool atRoot = AtDriveRoot();
  std::unique_ptr<char[]> reserve(new (std::nothrow) char[ReserveBytes]);
  SearchWholeDirectory([&](std::span<const FoundEntry> run) {
    for (size_t i = 0; i < run.size(); ++i) {
      if (!StoreFound(state, run[i], atRoot, files, bytes)) {
        listing.Full = state.Count < std::numeric_limits<int>::max();
        return false;
      }
      if (i % StepEntries == StepEntries - 1 && !listing.GoOn()) return false;
    }
    if (!listing.GoOn()) return false;
    int64_t now = ClockMilliseconds();
    if (now - listing.ShownAt >= CountInterval) {
      DrawCountLine(state, ReadingText(state.Count));
      listing.ShownAt = now;
      listing.Long = true;
    }
    return true;
  });
  reserve.reset();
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
  WriteFrameText(state.Left + 1, 6, std::string(1, LeftTee));
  WriteFrameText(state.Left + 2, 6, PadRight(shown.Characters + "*.*" + RightTee, 43, DoubleLine));
  PutCellTexts(Column(state.Left + 2), 6, shown.Texts);
}

// Row 25, until a key: the reading stopped for want of memory.
void ShowListingNote(int count) {
  uint8_t saved[ScreenColumns * 2];
  SaveBlock(1, 25, ScreenColumns, 25, saved);
  ClearLine(25, ColourTable[ColourText], ColourTable[ColourPanel]);
  WriteAt(2, 25, ColourTable[ColourText], ColourTable[ColourPanel],
          "Not enough memory to list more: the first " + IntText(count) + " entries read. Press a key.");
  ReadKeyCode();
  RestoreBlock(1, 25, ScreenColumns, 25, saved);
}

void DrawTotals(const PickerState& state, int files, uint64_t bytes) {
  WriteFrameText(
      state.Left + 1, 21,
      std::string(1, LeftTee) + IntText(files) + " file(s) " + IntText(bytes) + " bytes" + RightTee);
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
  DrawPathLine(state);
  WriteFrameText(state.Left + 1, 21, std::string(1, LeftTee) + "Reading..." + RightTee);
  // Shown with the first count, once the reading has lasted: a quick one
  // reaches the terminal with the names, in one pass.
  Listing listing{state};
  int files = 0;
  uint64_t bytes = 0;
  ReadEntries(listing, files, bytes);
  auto goOn = [&listing] { return listing.GoOn(); };
  if (listing.Long && state.Count > 1) DrawCountLine(state, "Sorting " + IntText(state.Count) + " names...");
  if (!listing.Left && state.Count > 1) SortEntries(state, goOn);
  if (listing.Long && !listing.Left) DrawCountLine(state, "Finding names shown alike...");
  if (!listing.Left) state.Alike = FindAlikeNames(state.EntryList, state.Count, goOn);
  if (listing.Left) {
    ReleaseEntryList(state);
    StoreEntry(state.EntryList, AttributeDirectory, 0, 0, "");  // the placeholder until the picker closes
    state.Result.clear();
    state.Done = true;
    return;
  }
  WriteFrameText(state.Left + 1, 21, std::string(44, DoubleLine));
  DrawTotals(state, files, bytes);
  for (int row = 2; row <= ListRows && row <= state.Count; ++row) DrawRow(state, row, row, false);
  state.Cursor = 1;
  state.CursorRow = 1;
  DrawRow(state, 1, 1, true);
  if (listing.Full) ShowListingNote(state.Count);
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
  WriteAt(Column(state.Left + 1), Column(screenRow), ColourTable[ColourStamp],
          ColourTable[ColourHighlightBack], PointerRight + std::string(RowTextWidth, ' ') + PointerLeft);
  WriteAt(Column(state.Left + 2), Column(screenRow), ColourTable[ColourHighlight],
          ColourTable[ColourHighlightBack], state.RowText);
  PutCellTexts(Column(state.Left + 2), Column(screenRow), state.RowTexts);
  DrawWholeName(state, entry);
}

void DrawOldRowPlain(const PickerState& state, int screenRow) {
  WriteAt(Column(state.Left + 1), Column(screenRow), state.RowColour, ColourTable[ColourPanel],
          " " + state.RowText + " ");
  PutCellTexts(Column(state.Left + 2), Column(screenRow), state.RowTexts);
}

bool SortEntries(PickerState& state, const std::function<bool()>& goOn) {
  // The records move; the names stay where they were stored.
  const EntryStore& store = state.EntryList;
  auto less = [&store](const StoredEntry& a, const StoredEntry& b) {
    return CompareNames(NameOf(store, a), (AttributesOf(store, a) & AttributeDirectory) != 0,
                        NameOf(store, b), (AttributesOf(store, b) & AttributeDirectory) != 0) < 0;
  };
  return SortStoredEntries(state.EntryList, static_cast<size_t>(state.Count), less,
                           [&goOn] { return !goOn || goOn(); });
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
  FallBackToRoot(DriveRoot(driveNumber, driveRoot) ? TryEnter(driveRoot) : uint16_t{ErrorInvalidDrive}, root);
  ReleaseEntryList(state);
  ReadDirectory(state);
}

void ReleaseEntryList(PickerState& state) {
  ReleaseEntries(state.EntryList);
  state.Count = 0;
  state.Alike.clear();
}
