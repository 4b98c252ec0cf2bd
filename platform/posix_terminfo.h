// The few terminfo entries the terminal platform reads beside the
// refresher's capabilities: keypad mode, the mouse key and the size the
// entry gives (for a terminal that reports none).
#pragma once

#include <string>

struct TerminfoExtras {
  std::string KeypadOn;   // smkx
  std::string KeypadOff;  // rmkx
  std::string MouseKey;   // kmous: the terminal reports the mouse
  int Columns = 0;        // cols, 0 when absent
  int Lines = 0;          // lines, 0 when absent
};

// Reads the entries of term; false when terminfo does not know it.
bool ReadTerminfoExtras(const char* term, TerminfoExtras& out);

// A capability string without its "$<...>" padding.
std::string WithoutPadding(const std::string& capability);
