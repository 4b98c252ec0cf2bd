/*
 * Sounds the key click as a 1 ms 6000 Hz tone; the error click beeps.
 */
#include "editors/click.h"

#include "platform/platform.h"
#include "screen/text.h"

void Click() {
  ToneOn(6000);
  Delay(1);
  ToneOff();
}

void ErrorClick() { Beep(); }
