// The real file system steps behind the platform's directory, drive and
// file operations. Both implementations use them: the real platform as they
// are, the fake with its failure switches and injected drive table in front.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct DriveMount {
  char Letter;       // 'C' to 'Z'
  std::string Root;  // mount point, without a trailing "/" (except "/")
};

// The mount points of the disk and network file systems of a
// /proc/self/mountinfo text, in its order, each once, unescaped: "/",
// pseudo file systems, tmpfs, squashfs and sources outside /dev/ (but for
// network file systems) left out. Reads nothing but the text.
std::vector<std::string> DriveMountPoints(const std::string& mountInfo);
// C: is "/"; D: onward are DriveMountPoints that are directories, up to Z:.
std::vector<DriveMount> DriveTableFromMountInfo(const std::string& mountInfo);
std::vector<DriveMount> ReadSystemDriveTable();
// The drive (A = 1) whose root is the longest prefix of an absolute path.
int DriveNumberOfPath(const std::vector<DriveMount>& table, const std::string& path);
bool RootOfDrive(const std::vector<DriveMount>& table, int driveNumber, std::string& root);

uint16_t ErrorCodeOfErrno(int error, bool forPath);

uint16_t SystemFindFirst(SearchRecord& record);
uint16_t SystemFindNext(SearchRecord& record);
// The whole-directory search of the current directory (SearchWholeDirectory):
// getdents in large runs, the status calls of a long run spread over up to
// four threads (where they can be started; else this one alone), which are
// joined before it returns. The entries are handed over 1,024 at a time at
// most; no memory for the search's own buffers ends it like its end.
uint16_t SystemSearchWholeDirectory(const TakeFoundEntries& take);
uint16_t SystemGetCurrentDirectory(std::string& path);
uint16_t SystemChangeDirectory(const std::string& path);
std::string SystemExpandName(const std::string& name);
// Resolves "." and ".." of an absolute path lexically; "/" separators.
std::string NormalisePath(const std::string& absolutePath);
uint16_t SystemDeleteFile(const std::string& name);
int64_t SystemDiskFree(const std::string& root);
int64_t SystemDiskSize(const std::string& root);
FileIdentity SystemIdentityOfFile(const std::string& path);
uint16_t SystemReadWholeFile(const std::string& path, std::string& contents);
uint16_t SystemWriteFileAtomically(const std::string& path, const std::string& contents,
                                   FileIdentity* written);
uint16_t SystemCreateNewFile(const std::string& path, const std::string& contents, FileIdentity* written);
// base + "/porthaul-XXXXXX" (no doubled "/"): the name mkdtemp fills in.
std::string PrivateDirectoryPattern(const std::string& base);
// mkdtemp of PrivateDirectoryPattern(base); path gets the result or, on failure, base.
uint16_t SystemMakePrivateDirectory(const std::string& base, std::string& path);
uint16_t SystemRemoveDirectory(const std::string& path);
bool SystemOthersMayReplaceFilesIn(const std::string& directory);
// Packs a modification time (seconds since the epoch) in the FAT form, in
// local time; years before 1980 give 1 Jan 1980, 0:00.
uint32_t PackedStampOf(int64_t seconds);
