// The file picker window: one call picks one file, or tags files from any
// directories and writes FILES.LST, and hands the caller the result as one
// value. Draws through screen/ in the look of look/, reads the Settings'
// default upload directory, searches through platform/.
#pragma once

#include <string>

#include "platform/platform.h"

// What one pick hands its caller.
struct PickedFiles {
  std::string Text;           // a file's full path, "@" + ListFilePath, or empty (Esc)
  std::string ListFilePath;   // the list file a batch pick wrote; empty when none
  FileIdentity ListFile;      // its identity as written; Valid false when none.
                              // The caller deletes it only while it is still this file.
  std::string ListDirectory;  // the private directory made for it, removed with it;
                              // empty when it lies in the start directory
};

// Single mode picks one file; batch mode may write FILES.LST of the tagged
// files instead. Paths are never cut.
PickedFiles PickFiles(int column, bool batch);
