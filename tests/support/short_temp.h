// Where a test puts a scratch tree whose paths reach a screen line or a
// Unix socket: a socket's path holds at most 107 bytes and a line of the
// screen 80 columns, whatever TMPDIR says, so such trees start at /tmp
// (TMPDIR when there is no /tmp). Header only, for the tests of any folder.
#pragma once

#include <filesystem>
#include <system_error>

inline std::filesystem::path ShortTemporaryRoot() {
  std::error_code error;
  if (std::filesystem::is_directory("/tmp", error)) return "/tmp";
  return std::filesystem::temp_directory_path();
}
