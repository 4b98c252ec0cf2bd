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
#include <utility>
#include <vector>

extern const char* const ResumeDirectoryName;  // ".DSZ-resume"

// The receiving directory, open. DSZ opens it once and then works only
// through the descriptors: the driver runs in it (entered by descriptor),
// and files leave it relative to both descriptors, so that another user who
// renames or replaces names in a shared download directory meanwhile
// cannot aim the download anywhere else. Both are close-on-exec.
struct ReceivingDirectory {
  int Parent = -1;      // the download directory
  int Descriptor = -1;  // the receiving directory, made or found in Parent
  std::string Name;     // its name in Parent (".DSZ-resume", ".DSZ-XXXXXX")
  std::string Path;     // the download directory's path joined with Name, for messages
};

// Makes the receiving directory inside directory: the existing resume
// directory when resume is set and there is one that can be trusted, else
// a new, empty, private ".DSZ-XXXXXX". False with a message when it cannot
// be made. The caller closes it (CloseReceivingDirectory).
//
// A resume directory is trusted only when it is a real directory (not a
// link) of the user's own, on the same file system and mount as the
// download directory (no mount point), not writable by group or others,
// holding only plain files of the user's own with a single link each:
// anything else could let another user aim the download at a file
// elsewhere or give the user a file of theirs. One that is not is left
// alone, and notice says why. The checks are made on the open directory.
bool OpenReceivingDirectory(const std::string& directory, bool resume, ReceivingDirectory& receiving,
                            std::string& error, std::string& notice);
void CloseReceivingDirectory(ReceivingDirectory& receiving);

// One file moved out of the receiving directory (alone, or inside a
// directory moved whole).
struct Delivery {
  std::string Wanted;   // the path it would have had
  std::string Actual;   // the path it has: Wanted, or with ".N" added to the name moved when that was taken
  long long Bytes = 0;  // its size as it was moved
};

// Moves every entry of receiving into its download directory (named
// directory in the paths given) without replacing anything: when a name is
// taken, the first free of NAME.0 to NAME.999 is used; a directory whose
// name is taken by a directory (not a link) is merged into it entry by
// entry. Nothing is followed. Then removes the receiving directory.
// delivered gets every move; false with a message on failure.
bool DeliverAll(const ReceivingDirectory& receiving, const std::string& directory,
                std::vector<Delivery>& delivered, std::string& error);

// The plain files in the receiving directory (at any depth, as paths below
// it), with their sizes: what a download that did not end well leaves.
std::vector<std::pair<std::string, long long>> FilesIn(const ReceivingDirectory& receiving);

// After a download that did not end well: empty files are removed (they
// hold nothing to resume), then an empty receiving directory; otherwise it
// becomes (or stays) the resume directory of directory when that name is
// free. Returns where the partial files are
// kept, empty when there were none.
std::string KeepPartialFiles(ReceivingDirectory& receiving, const std::string& directory);
