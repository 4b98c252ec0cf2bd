#include "picker/tagging.h"

#include "look/colours.h"
#include "picker/display_name.h"
#include "picker/list_moves.h"
#include "platform/platform.h"
#include "screen/text.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

constexpr size_t PanelLineWidth = 18;

// "n: name" on the panel's line, the name cut in the middle to fit, apart
// from the names of the list it would show alike.
void ShowLastTagged(const PickerState& state, int number, const std::string& name) {
  CellLine line;
  line.Append(IntText(number) + ": ");
  line.Append(FitToColumns(ShownName(name), PanelLineWidth - line.Characters.size(), &state.Alike));
  WriteAt(6, 13, ColourTable[ColourText], ColourTable[ColourPanel], line.Characters);
  PutCellTexts(6, 13, line.Texts);
}

// A path holding a carriage return or line feed is not one line of the list.
bool CanBeListed(const std::string& path) { return path.find_first_of("\r\n") == std::string::npos; }

std::string NameOfPath(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Row 25 shows message until a key is pressed; then the row is as it was.
void ShowOnLastRowUntilAKey(const CellLine& message) {
  uint8_t saved[ScreenColumns * 2];
  SaveBlock(1, 25, ScreenColumns, 25, saved);
  ClearLine(25, ColourTable[ColourText], ColourTable[ColourPanel]);
  WriteAt(2, 25, ColourTable[ColourText], ColourTable[ColourPanel], message.Characters);
  PutCellTexts(2, 25, message.Texts);
  ReadKeyCode();
  RestoreBlock(1, 25, ScreenColumns, 25, saved);
}

// "head path tail" in the 78 columns of row 25, the path cut in the middle
// only where it does not fit; the tail follows the path at once.
CellLine MessageAboutPath(const std::string& head, const std::string& path, const std::string& tail) {
  CellLine line;
  line.Append(head);
  std::vector<ShownCharacter> name = ShownName(path);
  size_t room = ScreenColumns - 2 - head.size() - tail.size();
  size_t columns = 0;
  for (const ShownCharacter& character : name) columns += character.Columns;
  if (columns <= room) {
    for (const ShownCharacter& character : name) line.Append(character);
  } else {
    line.Append(FitToColumns(name, room));
  }
  line.Append(tail);
  return line;
}

// A path with a line break in it would be two lines of the list file.
constexpr const char* UntaggableMessage =
    "Not tagged: a path holding a line break cannot be one list line. Press a key.";

}  // namespace

void OpenLastTaggedPanel(PickerState& state) {
  state.TagList[0] = "buffer empty";
  DrawPanel(4, 12, 24, 14, ColourTable[ColourFrame], ColourTable[ColourPanel], true);
  WriteAt(5, 12, ColourTable[ColourFrame], ColourTable[ColourPanel], "\xB5Last Tagged:\xC6");
  WriteAt(6, 13, ColourTable[ColourText], ColourTable[ColourPanel], "0: " + state.TagList[0]);
}

void Tag(PickerState& state) {
  const DirEntry& entry = state.EntryList[state.Cursor - 1];
  if (IsDirectory(entry) || !state.Batch || state.TagCount >= TagLimit) return;
  std::string path = ExpandName(entry.Name);
  if (!CanBeListed(path)) {
    CellLine message;
    message.Append(UntaggableMessage);
    ShowOnLastRowUntilAKey(message);
    return;
  }
  if (path == state.TagList[state.TagCount]) return;
  state.TagList[++state.TagCount] = path;
  ShowLastTagged(state, state.TagCount, entry.Name);
  LineDown(state);
}

void Untag(PickerState& state) {
  if (state.TagCount == 0) return;
  --state.TagCount;
  ShowLastTagged(state, state.TagCount, NameOfPath(state.TagList[state.TagCount]));
}

std::string ListFilePath(const PickerState& state) {
  const std::string& home = state.HomeDirectory;
  return home + (!home.empty() && home.back() == '/' ? "" : "/") + "FILES.LST";
}

namespace {

std::string ReasonOf(uint16_t code) {
  switch (code) {
    case ErrorFileNotFound: return "file not found";
    case ErrorPathNotFound: return "path not found";
    case ErrorAccessDenied: return "access denied";
    case ErrorDiskWrite: return "disk full or write error";
    default: return "error " + IntText(code);
  }
}

// Row 25 names the list file that could not be written and why, until a
// key is pressed; then the row is as it was.
void ShowListFileFailure(const std::string& path, uint16_t code) {
  ShowOnLastRowUntilAKey(MessageAboutPath("Cannot write ", path, ": " + ReasonOf(code) + ". Press a key."));
}

}  // namespace

bool WriteListFile(PickerState& state) {
  std::string contents;
  for (int slot = 1; slot <= state.TagCount; ++slot) contents += state.TagList[slot] + "\r\n";
  state.ListFilePath = ListFilePath(state);
  state.ListDirectory.clear();
  // Where someone else may replace files, the list could be swapped before
  // the driver reads it: it goes into a private directory instead.
  if (!OthersMayReplaceFilesIn(state.HomeDirectory) &&
      CreateNewFile(state.ListFilePath, contents, &state.ListFileWritten) == ErrorNone)
    return true;
  std::string directory;
  uint16_t code = MakePrivateDirectory(directory);
  std::string failedPath = directory;
  if (code == ErrorNone) {
    state.ListFilePath = directory + "/FILES.LST";
    code = CreateNewFile(state.ListFilePath, contents, &state.ListFileWritten);
    if (code == ErrorNone) {
      state.ListDirectory = directory;
      return true;
    }
    failedPath = state.ListFilePath;
    RemoveDirectory(directory);
  }
  ShowListFileFailure(failedPath, code);
  state.ListFilePath.clear();
  state.ListFileWritten = FileIdentity{};
  return false;
}
