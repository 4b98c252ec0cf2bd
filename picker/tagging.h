// Tagging in batch mode: the Last Tagged panel, Tag and Untag, and the list
// file FILES.LST that holds the tagged full paths one per line with CR LF.
#pragma once

#include <string>

#include "picker/picker_state.h"

// Slot 0 := "buffer empty"; draws the panel (columns 4-24, rows 12-14) with
// "0: buffer empty" on its line.
void OpenLastTaggedPanel(PickerState& state);

// Tags the highlighted file by its full path and moves the highlight a line
// down. Refused, with nothing drawn: a directory, single mode, 100 tags
// already, the same path as the previous tag. A path holding a carriage
// return or line feed (it could not be one line of the list file) is
// refused with a line on row 25 saying why, until a key is pressed; the
// tags and the highlight stay.
void Tag(PickerState& state);
// Removes the most recent tag and shows the one before it (or "buffer empty").
void Untag(PickerState& state);

// HomeDirectory + "/FILES.LST" (no doubled "/" at the root).
std::string ListFilePath(const PickerState& state);
// Writes slots 1 to TagCount, each followed by CR LF, as a new FILES.LST:
// in HomeDirectory when no file of that name is there, it can be written
// and no one else may replace files there (OthersMayReplaceFilesIn), else
// in a private directory made for it under $TMPDIR (or /tmp). Nothing is ever replaced or followed. Keeps its path, its identity
// and the private directory in the state. False when no list file could be
// written: row 25 has named the path and the reason and a key was read;
// the tags are as they were.
bool WriteListFile(PickerState& state);
