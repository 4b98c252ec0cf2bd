/*
 * Runs one pick: OpenPicker records the start directory and enters the default upload directory,
 * ReadDirectory lists it, and ActOnKey turns each key into a move, tag, accept or cancel until
 * Done is set. ClosePicker then releases the list and returns to the start directory, and
 * PickFiles hands back the result.
 */
#include "picker/pick_files.h"

#include "look/settings.h"
#include "picker/directory_list.h"
#include "picker/list_moves.h"
#include "picker/picker_steps.h"
#include "picker/tagging.h"
#include "platform/platform.h"
#include "screen/keyboard.h"

namespace {

// Letters are folded to upper case so that either case reaches the drive branch.
KeyCode FoldedKey(KeyCode key) { return key >= 'a' && key <= 'z' ? static_cast<KeyCode>(key - 32) : key; }

void Cancel(PickerState& state) {
  state.Result.clear();
  state.Done = true;
}

}  // namespace

void OpenPicker(PickerState& state, int column, bool batch) {
  state.Left = static_cast<int16_t>(column);
  state.Batch = batch;
  state.TagCount = 0;
  uint16_t code = GetCurrentDirectory(state.HomeDirectory);
  if (code != ErrorNone) {
    // The directory Porthaul was started in has been deleted: staying in it
    // is a failed change of directory, which falls back to the drive's root,
    // and the picker comes home there.
    EnterDirectoryOrRoot("");
    code = GetCurrentDirectory(state.HomeDirectory);
    // If even the root fallback leaves no current directory, the program stops with that error
    // code.
    if (code != ErrorNone) RuntimeErrorStop(code);
  }
  EnterDirectoryOrRoot(Settings.DefaultUploadDirectory.Text());
  // Only batch mode shows the last-tagged panel.
  if (batch) OpenLastTaggedPanel(state);
}

void ActOnKey(PickerState& state, KeyCode key) {
  KeyCode folded = FoldedKey(key);
  if (folded >= 'A' && folded <= 'Z') {
    ChangeDrive(state, static_cast<char>(key));
    return;
  }
  switch (folded) {
    case KeyUp:
    case MouseUp: LineUp(state); break;
    case KeyDown:
    case MouseDown: LineDown(state); break;
    case KeyPageUp: PageUp(state); break;
    case KeyPageDown: PageDown(state); break;
    case KeyHome: FirstEntry(state); break;
    case KeyEnd: LastEntry(state); break;
    case KeySpace: Tag(state); break;
    case KeyDelete: Untag(state); break;
    case KeyEnter:
    case MouseLeftButton: Accept(state); break;
    case KeyEscape:
    case MouseRightButton: Cancel(state); break;
    default: break;
  }
}

void Accept(PickerState& state) {
  // Cursor counts from 1, so the highlighted entry is at index Cursor - 1.
  const DirEntry& entry = state.EntryList[state.Cursor - 1];
  if (IsDirectory(entry)) {
    std::string name = entry.Name;  // the reading releases the entry
    ChangeDirectory(state, name);
    return;
  }
  if (state.TagCount == 0) {
    state.Result = ExpandName(entry.Name);
  } else {
    if (!WriteListFile(state)) return;  // the picker stays open, the tags kept
    state.Result = "@" + state.ListFilePath;
  }
  state.Done = true;
}

void ClosePicker(PickerState& state) {
  ReleaseEntryList(state);
  uint16_t code = ::ChangeDirectory(state.HomeDirectory);
  // Failing to return to the start directory stops the program with that error code.
  if (code != ErrorNone) RuntimeErrorStop(code);
}

PickedFiles PickFiles(int column, bool batch) {
  PickerState state{};
  OpenPicker(state, column, batch);
  ReadDirectory(state);
  while (!state.Done) ActOnKey(state, ReadKeyCode());
  ClosePicker(state);
  return {state.Result, state.ListFilePath, state.ListFileWritten, state.ListDirectory};
}
