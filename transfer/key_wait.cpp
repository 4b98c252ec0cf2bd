/*
 * Sleeps in WaitForInput until a key is buffered; mouse reports are drained, ending a limited wait
 * but not an unlimited one.
 */
#include "transfer/key_wait.h"

#include "platform/platform.h"

namespace {

void DropMouseReports() {
  while (MouseReportPending()) {
    uint8_t buttons;
    int x, y;
    ReadMouseDriver(buttons, x, y);
  }
}

}  // namespace

bool WaitForKey(int timeoutMs) {
  for (;;) {
    if (KeyWaiting()) return true;
    if (!WaitForInput(timeoutMs)) return false;
    if (KeyWaiting()) return true;
    DropMouseReports();
    if (timeoutMs >= 0) return false;
  }
}
