#include "config/configure.h"

// Placeholders until the forms and the save land.
void Configure(int) {}
bool SaveSettings(std::string& reason) {
  reason = "not built yet";
  return false;
}
