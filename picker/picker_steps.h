// The steps of one PickFiles call, apart so that a caller can run the key
// loop one key at a time: open, act on each key, close.
#pragma once

#include "picker/picker_state.h"

// Fills the geometry and mode, keeps the current directory as
// HomeDirectory, changes to the Default Upload Directory (falling back to
// the root of the current drive) and, in batch mode, opens the Last Tagged
// panel. A current directory that no longer exists is the run-time error
// stop. Does not read the directory.
void OpenPicker(PickerState& state, int column, bool batch);

// Acts on one KeyCode as read; letters are folded to upper case first.
// Sets Done and Result when the call is to end.
void ActOnKey(PickerState& state, KeyCode key);

// Enter or the left button on the highlighted entry: enters a directory, or
// ends with the file's full path, or with "@" and the list file's path when
// files are tagged (the list file is written first).
void Accept(PickerState& state);

// Releases the entry list and returns to HomeDirectory; when that fails,
// the run-time error stop.
void ClosePicker(PickerState& state);
