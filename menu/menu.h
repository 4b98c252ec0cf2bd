// The pull-down menu bar. The bar is described wholly by the caller's
// MenuText and hands its choice back through the caller's own top and sub
// bytes; the menu draws through screen/ and takes its colours from look/'s
// ColourTable. Its Information item shows the window of information.h.
#pragma once

#include <cstdint>

#include "screen/bounded_string.h"

void StartMenu();  // MouseSensitivity := 4; after StartInput

// Draws the bar on rows 1-3 and lets the user choose. On return: top 0 and
// sub 0 for Esc or the right button; a chosen sub-item's top and sub (from
// 1); a chosen item without sub-items its top. Item 4 is never returned: it
// shows the Information window instead of a box. A box or window still open
// at the end stays drawn. The value of sub on entry has no effect.
void RunMenu(BoundedString<20> (&menuText)[22], uint8_t& topItem, uint8_t& subItem);
