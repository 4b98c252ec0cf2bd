// The directory the byte measurements list: 40 files with names of 3 to 8
// letters, a 3-letter extension and sizes of 1 to 6 digits, the same every
// run, so neighbouring rows differ as in a real list.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// Makes a new directory of the 40 files under the temporary directory,
// named prefix and a random number; returns its path.
inline std::string MakeFortyFiles(const std::string& prefix) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / (prefix + std::to_string(std::random_device{}()));
  fs::create_directory(root);
  std::mt19937 words(1991);
  for (int i = 1; i <= 40; ++i) {
    std::string name;
    for (int length = 3 + static_cast<int>(words() % 6); length > 0; --length)
      name += static_cast<char>('a' + words() % 26);
    name += i % 3 == 0 ? ".zip" : i % 3 == 1 ? ".txt" : ".exe";
    size_t size = static_cast<size_t>(words() % 1000000) >> (words() % 18);
    std::ofstream(root / name) << std::string(size, 'x');
  }
  return root.string();
}
