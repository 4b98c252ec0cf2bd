// The click that both field editors give on every KeyCode they read.
#pragma once

// 6000 Hz for 1 millisecond, then silence.
void Click();
