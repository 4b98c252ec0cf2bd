// The pull-down menu bar. The bar is described wholly by the caller's
// MenuText and answers the choice made on it; the menu draws through
// screen/ and takes its colours from look/'s ColourTable. Its Information
// item shows the window of information.h.
#pragma once

#include <cstdint>

#include "screen/bounded_string.h"

void StartMenu();  // MouseSensitivity := 4; after StartInput

// What the user chose: the top item (0 when the menu was left, 1 Upload ...
// 6 Quit) and the entry of its box (from 1; 0 for an item without a box).
struct MenuChoice {
  uint8_t Top;
  uint8_t Sub;
};

// Draws the bar on rows 1-3 with topItem highlighted and lets the user
// choose. Answers top 0 and sub 0 for Esc or the right button; a chosen
// sub-item's top and sub (from 1); a chosen item without sub-items its top.
// Item 4 is never answered: it shows the Information window instead of a
// box. A box or window still open at the end stays drawn.
MenuChoice RunMenu(const BoundedString<20> (&menuText)[22], uint8_t topItem);
