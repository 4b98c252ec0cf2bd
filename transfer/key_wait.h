// Waiting for a key without using the processor: the completion alarm and
// the DOS command's "press a key..." sleep in the platform until input comes.
#pragma once

// Sleeps until a keystroke waits or timeoutMs has passed (-1: no limit).
// True when a key waits; it is left in the buffer. Mouse reports are
// dropped, since they are no key; one that arrives ends a limited wait early.
bool WaitForKey(int timeoutMs);
