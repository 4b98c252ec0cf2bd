// The current directory and absolute paths.
#include "platform/posix/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <unistd.h>

#include <sstream>

// A 4096-byte buffer is tried first; while getcwd fails with ERANGE the path is longer than that,
// so the loop doubles the size (8192, 16384, ...) until it fits. Any other error clears path and
// returns its code.
uint16_t SystemGetCurrentDirectory(std::string& path) {
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      path.clear();
      return ErrorCodeOfErrno(errno, true);
    }
    buffer.resize(buffer.size() * 2);
  }
  // Copying through c_str() stops at the first NUL, which drops the unused tail of the buffer.
  path = buffer.c_str();
  return ErrorNone;
}

uint16_t SystemChangeDirectory(const std::string& path) {
  // An empty path leaves the current directory as it is and counts as success.
  if (path.empty()) return ErrorNone;
  if (chdir(path.c_str()) != 0) return ErrorCodeOfErrno(errno, true);
  // A directory that can be entered but not read counts as a failed change.
  DIR* directory = opendir(".");
  if (directory == nullptr) return ErrorAccessDenied;
  closedir(directory);
  return ErrorNone;
}

std::string NormalisePath(const std::string& absolutePath) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream words(absolutePath);
  // Empty pieces from "//" or a trailing "/" are skipped. A ".." at the top is dropped, so
  // "/../.." gives "/".
  while (std::getline(words, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string SystemExpandName(const std::string& name) {
  if (!name.empty() && name[0] == '/') return NormalisePath(name);
  std::string current;
  // The returned code is ignored. On failure current is cleared, so the name is expanded from "/".
  SystemGetCurrentDirectory(current);
  return NormalisePath(current + "/" + name);
}
