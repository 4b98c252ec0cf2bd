// Reads the current directory into the entry list, sorts it, draws the
// picker's window and its list rows, and changes directory or drive with
// the fallback to the root of the drive that was current. Draws through
// screen/ with ColourTable entries, searches through platform/.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "picker/picker_state.h"

// Draws the window (frame from column Left to Left + 45, rows 6 to 21) and
// shows it at once with the current directory on its top frame and
// "Reading..." on its bottom frame, reads every entry of the current
// directory (the count moving on the bottom frame about every 100 ms of a
// long reading, then what follows: the sort, the search for names shown
// alike), sorts them, puts the totals on the frame, finds the names that
// would show alike (picker/alike_names.h), fills the list rows and
// highlights entry 1 (Cursor = CursorRow = 1). A failed search ends the
// reading like its end. A reading cut short for want of memory lists what
// it has, with a line on row 25 saying so until a key.
// Esc at any point of the reading, the sort or the search (looked for
// every 20 ms) leaves it: the picker is done with an empty result, as on
// Esc in the list; an ending signal acts there too.
void ReadDirectory(PickerState& state);

// Builds the row of position (1 to Count, or the placeholder), keeps it in
// RowText and RowColour and draws it on window row (1 to 14), as the
// highlight bar or plain. The highlight also shows the entry's whole name
// above the frame (picker/whole_name.h).
void DrawRow(PickerState& state, int position, int row, bool highlighted);

// Draws RowText plain on a screen row, in RowColour: the row that was
// highlighted, without building it again.
void DrawOldRowPlain(const PickerState& state, int screenRow);

// Sorts positions 1 to Count in place by name: directories by their
// upper-cased name, files by their lower-cased name, so that directories
// beginning with a letter of any script come before files beginning with
// one, while ".." and names beginning with a digit or punctuation keep
// their places; then by the real bytes, so the order never depends on the
// order of the search.
// goOn is asked every few milliseconds; false stops the sort, the entries
// then in no particular order, and SortEntries answers false.
bool SortEntries(PickerState& state, const std::function<bool()>& goOn = {});

// Makes path the current directory (empty: stay), falling back to the root
// of the drive that was current, releases the entry list and reads the
// directory anew. When the root cannot be entered either, the run-time
// error stop.
void ChangeDirectory(PickerState& state, const std::string& path);
// The same for the root of drive letter (either case); a drive that does
// not exist counts as a failed change.
void ChangeDrive(PickerState& state, char letter);

// The change and fallback alone, without reading: path (empty: stay), else
// the root of the drive that was current, else the run-time error stop. A
// directory that cannot be entered, read or named counts as a failure.
void EnterDirectoryOrRoot(const std::string& path);

void ReleaseEntryList(PickerState& state);
