// Reading the built program's file from the end-to-end tests: its bytes, and
// the place of the Settings section as readelf (not the program) reports it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// The Settings section's file offset and size as readelf lists them; false
// when readelf fails or lists no such initialised-data section. scratch is a
// directory for readelf's listing.
inline bool SettingsSectionOf(const std::filesystem::path& program, const std::filesystem::path& scratch,
                              uint64_t& offset, uint64_t& size) {
  std::filesystem::path listing = scratch / "sections.txt";
  std::string command = "readelf -S -W '" + program.string() + "' > '" + listing.string() + "'";
  if (std::system(command.c_str()) != 0) return false;
  std::istringstream lines(ReadBytes(listing));
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find(".porthaul_settings ");
    if (at == std::string::npos) continue;
    std::istringstream fields(line.substr(at));
    std::string name, type, address, offsetText, sizeText;
    fields >> name >> type >> address >> offsetText >> sizeText;
    offset = std::stoull(offsetText, nullptr, 16);
    size = std::stoull(sizeText, nullptr, 16);
    return type == "PROGBITS";
  }
  return false;
}
