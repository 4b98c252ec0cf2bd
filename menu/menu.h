// The pull-down menu bar and the Information window.
#pragma once

#include <cstdint>

#include "screen/bounded_string.h"

void StartMenu();  // MouseSensitivity := 4
void RunMenu(BoundedString<20> (&menuText)[22], uint8_t& topItem, uint8_t& subItem);
void ShowInformation();
