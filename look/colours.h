// The look every screen shares: the ColourTable that every screen takes its
// colours from, the tone sweeps when a window opens and closes, and the
// key-help line on row 25. Reads the Settings (monochrome answer, window
// whistles); draws through screen/ and sounds through platform/.
#pragma once

#include <cstdint>

// The ColourTable's entries, by what the screens draw with them.
constexpr uint8_t ColourBorder = 1;         // the desktop's border lines, on black
constexpr uint8_t ColourStamp = 2;          // stamps, idle form fields; pointers on ColourHighlightBack
constexpr uint8_t ColourFrame = 3;          // frames, help-line key names, directory rows
constexpr uint8_t ColourHighlight = 4;      // text of a highlighted item, on ColourHighlightBack
constexpr uint8_t ColourHighlightBack = 5;  // background of a highlighted item
constexpr uint8_t ColourHotLetter = 6;      // a menu item's hot letter, on ColourPanel
constexpr uint8_t ColourText = 7;           // ordinary text, on ColourPanel
constexpr uint8_t ColourPanel = 8;          // background of panels, windows, bar and help line

extern uint8_t ColourTable[9];  // entries 1 to 8; entry 0 unused

// The kinds of sweep.
constexpr uint8_t WhistleRising = 1;   // a window opens
constexpr uint8_t WhistleFalling = 2;  // a window closes

// The modes of the key-help line.
constexpr uint8_t HelpBanner = 1;   // the title banner, while the menu bar waits
constexpr uint8_t HelpTagging = 2;  // the picker in tagging mode
constexpr uint8_t HelpSingle = 3;   // the picker picking one file
constexpr uint8_t HelpEditor = 4;   // the single-line editor
constexpr uint8_t HelpForm = 5;     // the form editor

// Fills entries 1 to 8 with the colour or the monochrome set; fills an
// empty monochrome answer from the display found at start-up.
void SetColours();
// A sweep of kind WhistleRising or WhistleFalling, unless the window
// whistles are off; any other kind only stops the speaker.
void Whistle(uint8_t kind);
// Redraws row 25 for a Help mode; any other mode leaves it blank.
void ShowKeyHelp(uint8_t mode);

extern const char* const TitleBanner;  // 66 characters
