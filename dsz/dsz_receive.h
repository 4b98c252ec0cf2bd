// Where DSZ receives files so that no download ever replaces an existing
// one. lrzsz's receivers honour a sender's request to resume (sz -r) by
// writing into any existing file of the same name, and its -E rename does
// not apply then; so every download lands first in a receiving directory
// of its own beside the target, and the files are then moved out under
// names that are free ("notes.txt", else "notes.txt.0", "notes.txt.1"...).
//
// A resumed Zmodem download (rz -r) uses the fixed receiving directory
// ".DSZ-resume" when an interrupted download left one: lrzsz continues the
// partial files in there (when it can be trusted, see below). A download that does not end well leaves what
// arrived in ".DSZ-resume" for the next resumed download.
#pragma once

#include <string>
#include <vector>

extern const char* const ResumeDirectoryName;  // ".DSZ-resume"

// Makes the receiving directory inside directory: the existing resume
// directory when resume is set and there is one that can be trusted, else
// a new, empty, private ".DSZ-XXXXXX". False with a message when it cannot
// be made.
//
// A resume directory is trusted only when it is a real directory (not a
// link) of the user's own, not writable by group or others, holding only
// plain files of the user's own with a single link each: anything else
// could let another user aim the download at a file elsewhere or give the
// user a file of theirs. One that is not is left alone, and notice says why.
bool OpenReceivingDirectory(const std::string& directory, bool resume, std::string& receiving,
                            std::string& error, std::string& notice);

// One file or directory moved out of the receiving directory.
struct Delivery {
  std::string Wanted;  // the path it would have had
  std::string Actual;  // the path it has: Wanted, or Wanted + ".N" when that was taken
};

// Moves from to to, never replacing anything: when to is taken, the first
// free of to.0 to to.999 is used; a directory whose name is taken by a
// directory is merged into it entry by entry. delivered gets every move.
// False with a message on failure.
bool MoveWithoutReplacing(const std::string& from, const std::string& to,
                          std::vector<Delivery>& delivered, std::string& error);

// Moves every entry of receiving into directory (MoveWithoutReplacing) and
// removes receiving.
bool DeliverAll(const std::string& receiving, const std::string& directory,
                std::vector<Delivery>& delivered, std::string& error);

// After a download that did not end well: empty files are removed (they
// hold nothing to resume), then an empty receiving directory; otherwise it becomes (or stays) the resume directory of
// directory when that name is free. Returns where the partial files are
// kept, empty when there were none.
std::string KeepPartialFiles(const std::string& receiving, const std::string& directory);
