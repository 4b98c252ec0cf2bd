#include "transfer/transfer.h"

// Placeholders until the transfers land.
void RunTransfer(int16_t, int16_t) {}
void SystemItem(int16_t) {}
