// The drive table: the disk and network file systems of mountinfo, each
// given a letter from D: on, with C: for "/".
#include "platform/posix/file_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

namespace {

// Types whose mounts never become drives, matched exactly.
bool IsLeftOutFileSystem(const std::string& type) {
  static const char* const kinds[] = {"proc",     "sysfs",      "cgroup",     "cgroup2",     "devpts",
                                      "devtmpfs", "tmpfs",      "squashfs",   "mqueue",      "debugfs",
                                      "tracefs",  "securityfs", "pstore",     "bpf",         "configfs",
                                      "fusectl",  "hugetlbfs",  "autofs",     "binfmt_misc", "efivarfs",
                                      "overlay",  "ramfs",      "rpc_pipefs", "nsfs",        "selinuxfs"};
  for (const char* kind : kinds)
    if (type == kind) return true;
  return false;
}

// The "nfs" prefix also covers nfs4; these are kept even though their source is not under /dev/.
bool IsNetworkFileSystem(const std::string& type) {
  return type.rfind("nfs", 0) == 0 || type == "cifs" || type == "smb3" || type == "fuse.sshfs";
}

// Mount points in mountinfo escape blanks and the like as \ooo.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Only a backslash followed by three octal digits is decoded; "\040" becomes a blank.
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (int k = 1; k <= 3; ++k) {
        char c = field[i + k];
        if (c < '0' || c > '7') octal = false;
        value = value * 8 + (c - '0');
      }
      // A backslash followed by anything else is copied as it stands, and the scan moves on one
      // character.
      if (octal) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::vector<std::string> DriveMountPoints(const std::string& mountInfo) {
  std::vector<std::string> points;
  std::istringstream lines(mountInfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    // The optional fields vary in number, so the type and source are located after the lone "-"
    // field, not by a fixed position.
    size_t dash = 0;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // Lines too short to hold a mount point, or with no type and source after "-", are skipped.
    if (fields.size() < 5 || dash + 2 >= fields.size()) continue;
    std::string mountPoint = UnescapeMountField(fields[4]);
    const std::string& type = fields[dash + 1];
    // Sources outside /dev/ are dropped unless the type is a network file system.
    const std::string& source = fields[dash + 2];
    if (mountPoint == "/" || IsLeftOutFileSystem(type)) continue;
    if (source.rfind("/dev/", 0) != 0 && !IsNetworkFileSystem(type)) continue;
    // A point mounted more than once keeps only its first place.
    if (std::find(points.begin(), points.end(), mountPoint) == points.end()) points.push_back(mountPoint);
  }
  return points;
}

std::vector<DriveMount> DriveTableFromMountInfo(const std::string& mountInfo) {
  std::vector<DriveMount> table = {{'C', "/"}};
  for (const std::string& mountPoint : DriveMountPoints(mountInfo)) {
    // C to Z are 24 letters, so a table of 24 entries is full.
    if (table.size() == 24) break;
    // The letter follows the table size: the first kept point, at size 1, becomes 'D'. Points that
    // are not directories get no letter and leave none unused.
    if (IsDirectory(mountPoint)) table.push_back({static_cast<char>('C' + table.size()), mountPoint});
  }
  return table;
}

std::vector<DriveMount> ReadSystemDriveTable() {
  std::string text;
  // If mountinfo cannot be read, only C: for "/" remains.
  if (SystemReadWholeFile("/proc/self/mountinfo", text) != ErrorNone) return {{'C', "/"}};
  return DriveTableFromMountInfo(text);
}

int DriveNumberOfPath(const std::vector<DriveMount>& table, const std::string& path) {
  // Starts at C (3), whose root "/" matches every path.
  int best = 3;
  size_t bestLength = 0;
  for (const DriveMount& drive : table) {
    const std::string& root = drive.Root;
    // A root matches only whole components: with D at "/mnt/data", "/mnt/data/x" and "/mnt/data"
    // give 4, while "/mnt/database" gives 3.
    bool prefix = root == "/" ? true
                              : path.compare(0, root.size(), root) == 0 &&
                                    (path.size() == root.size() || path[root.size()] == '/');
    // With >=, a later root of equal length replaces an earlier one.
    if (prefix && root.size() >= bestLength) {
      best = drive.Letter - 'A' + 1;
      bestLength = root.size();
    }
  }
  return best;
}

bool RootOfDrive(const std::vector<DriveMount>& table, int driveNumber, std::string& root) {
  for (const DriveMount& drive : table) {
    // Drive numbers count from A = 1, so 3 is C; a number with no entry returns false and leaves
    // root unchanged.
    if (drive.Letter - 'A' + 1 == driveNumber) {
      root = drive.Root;
      return true;
    }
  }
  return false;
}
