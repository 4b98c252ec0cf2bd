// The ColourTable, the tone sweeps and the key-help line on row 25.
#pragma once

#include <cstdint>

extern uint8_t ColourTable[9];  // entries 1 to 8; entry 0 unused

void SetColours();
void Whistle(uint8_t kind);      // 1 rising, 2 falling
void ShowKeyHelp(uint8_t mode);  // 1 banner, 2 tagging picker, 3 single picker, 4 editor, 5 form

extern const char* const TitleBanner;  // 66 characters
