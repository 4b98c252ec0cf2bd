// The sounds of both field editors: the click on every KeyCode they read,
// and the error click for a typed character a field cannot take.
#pragma once

// 6000 Hz for 1 millisecond, then silence.
void Click();
// Beep: on a terminal without a speaker the bell, so that a refused
// character (one beyond ASCII, a letter a yes/no position does not take) is
// never refused in silence.
void ErrorClick();
