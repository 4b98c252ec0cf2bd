#include "editors/click.h"

#include "platform/platform.h"

void Click() {
  ToneOn(6000);
  Delay(1);
  ToneOff();
}
