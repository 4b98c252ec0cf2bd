// Keyboard and mouse input merged into one stream of KeyCodes.
#pragma once

#include <cstdint>

#include "screen/key_codes.h"

extern bool MousePresent;
extern int16_t MouseSensitivity;  // horizontal threshold; 4 once the menu starts

// MousePresent := ResetMouse; MouseSensitivity := 1 when a mouse answered.
void StartInput();
// Waits for the next keystroke or mouse event. Never returns 0.
KeyCode ReadKeyCode();
void FlushKeyboard();
bool ResetMouse();
void ReadMouse(uint8_t& buttons, int& col, int& row);
void SetMousePos(int col, int row);

// Sleeps until a keystroke waits or timeoutMs has passed (-1: no limit).
// True when a key waits; it is left in the buffer. Mouse reports are
// dropped, since they are no key; one that arrives ends a limited wait early.
bool WaitForKey(int timeoutMs);
