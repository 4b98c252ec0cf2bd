#include "editors/edit_line.h"

// Placeholder until the editor lands: every edit is abandoned.
void EditLine(uint8_t, uint8_t, uint8_t, std::string&, int16_t& abort) { abort = 1; }
