// Removes a test's scratch tree. A program the test started may still be
// ending and take a file of its own away while the tree is walked (sshd its
// pid file, tmux its socket); the walk is then tried again instead of
// failing the test over a file that is gone anyway.
// Header only, for the tests of any folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

inline void RemoveTree(const std::filesystem::path& root) {
  std::error_code error;
  for (int tries = 0; tries < 20; ++tries) {
    std::filesystem::remove_all(root, error);
    if (!error || !std::filesystem::exists(root)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
