// Bytes made readable in a test's message or comparison: printable ASCII as
// it is, every other byte (controls, ESC, DEL, the high half) as \xHH.
// Header only, for the tests of any folder.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string Escaped(std::string_view bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, byte >= 0x20 && byte < 0x7F ? "%c" : "\\x%02X", byte);
    text += hex;
  }
  return text;
}
