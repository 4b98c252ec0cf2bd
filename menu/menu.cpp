#include "menu/menu.h"

#include "screen/keyboard.h"

void StartMenu() { MouseSensitivity = 4; }
// Placeholder until the menu bar lands.
void RunMenu(BoundedString<20> (&)[22], uint8_t& topItem, uint8_t& subItem) {
  topItem = 0;
  subItem = 0;
}
void ShowInformation() {}
