// The file picker window.
#pragma once

#include <string>

#include "platform/platform.h"

// Single mode returns the full path of one file; batch mode may return "@"
// followed by the full path of FILES.LST; Esc returns an empty text.
// Paths are never cut.
std::string PickFiles(int column, bool batch);

// The identity (device, inode) of the list file that the latest PickFiles
// call wrote, as WriteFileAtomically reported it; Valid is false when that
// call wrote none. The transfer runner deletes FILES.LST after an upload
// only while it is still this file.
FileIdentity LastListFileIdentity();
