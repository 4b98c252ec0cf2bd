// The working state of one picker call: the listed entries of the current
// directory, the highlight, the tags and the outcome. One PickFiles call
// creates it and drops it on return; nothing of it outlives the call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "picker/display_name.h"
#include "picker/entry_store.h"
#include "platform/platform.h"
#include "platform/video_memory.h"
#include "screen/key_codes.h"

constexpr int ListRows = 14;   // window rows of the list
constexpr int TagLimit = 100;  // tags of one call

struct PickerState {
  int16_t Left;  // left column L of the frame (to L + 45, rows 6 to 21), given by the caller
  // Positions 1 to Count sit at indexes 0 to Count - 1. An empty reading
  // keeps one blank placeholder (a directory with an empty name) at
  // position 1 while Count stays 0. EntryList[i] hands out a copy.
  EntryStore EntryList;
  int Count;                       // stored entries: every entry of the directory
  AlikeNames Alike;                // names of the list that would show alike when cut; set by each reading
  int Cursor;                      // EntryList position of the highlighted entry
  int CursorRow;                   // window row (1 to 14) of the highlighted entry
  std::string RowText;             // the row DrawRow built last, code page 437
  std::vector<CellText> RowTexts;  // what its cells carry beyond code page 437; empty when nothing
  uint8_t RowColour;               // its plain foreground (a ColourTable value)
  bool Batch;                      // tagging allowed
  // Slot 0 holds "buffer empty" in batch mode; slots 1 to TagCount the full
  // paths of the tagged files in tagging order, never cut.
  std::array<std::string, TagLimit + 1> TagList;
  uint8_t TagCount;              // 0 to 100
  std::string HomeDirectory;     // the current directory when the call began
  bool Done;                     // ends the key loop
  std::string Result;            // the picked text returned
  std::string ListFilePath;      // the list file written, for a batch pick
  std::string ListDirectory;     // the private directory made for it; empty when none
  FileIdentity ListFileWritten;  // the list file as written; Valid false when none
};

inline bool IsDirectory(const DirEntry& entry) { return (entry.Attributes & AttributeDirectory) != 0; }
