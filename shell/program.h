// Start-up, the main loop and the exit sequence.
#pragma once

#include <cstdint>
#include <string>

#include "screen/bounded_string.h"

extern BoundedString<20> MenuText[22];

int RunPorthaul(int argumentCount, char** arguments);  // start-up, then the main loop
void StuffKey(uint8_t code);
void BuildMenuText();
[[noreturn]] void QuitProgram();
