// KeyCodes: plain keys give their character code, extended keys 128 + scan
// code, and the mouse gives the codes 128 to 133.
#pragma once

#include <cstdint>

using KeyCode = uint8_t;

constexpr KeyCode KeyBackspace = 8;
constexpr KeyCode KeyEnter = 13;
constexpr KeyCode KeyEscape = 27;
constexpr KeyCode KeySpace = 32;

constexpr KeyCode MouseUp = 128;
constexpr KeyCode MouseDown = 129;
constexpr KeyCode MouseLeft = 130;
constexpr KeyCode MouseRight = 131;
constexpr KeyCode MouseRightButton = 132;
constexpr KeyCode MouseLeftButton = 133;

constexpr KeyCode KeyAltE = 146;         // scan 18
constexpr KeyCode KeyHome = 199;         // scan 71
constexpr KeyCode KeyUp = 200;           // scan 72
constexpr KeyCode KeyPageUp = 201;       // scan 73
constexpr KeyCode KeyLeft = 203;         // scan 75
constexpr KeyCode KeyRight = 205;        // scan 77
constexpr KeyCode KeyEnd = 207;          // scan 79
constexpr KeyCode KeyDown = 208;         // scan 80
constexpr KeyCode KeyPageDown = 209;     // scan 81
constexpr KeyCode KeyInsert = 210;       // scan 82
constexpr KeyCode KeyDelete = 211;       // scan 83
constexpr KeyCode KeyBeyondAscii = 255;  // scan 127: a character typed that ASCII lacks

// Scan codes of the extended keys above, as the keyboard gives them.
constexpr uint8_t ScanAltE = 18;
constexpr uint8_t ScanHome = 71;
constexpr uint8_t ScanUp = 72;
constexpr uint8_t ScanPageUp = 73;
constexpr uint8_t ScanLeft = 75;
constexpr uint8_t ScanRight = 77;
constexpr uint8_t ScanEnd = 79;
constexpr uint8_t ScanDown = 80;
constexpr uint8_t ScanPageDown = 81;
constexpr uint8_t ScanInsert = 82;
constexpr uint8_t ScanDelete = 83;
