// The kit's background watch, run inside every kit call: collects key bytes
// from both sides into the input queue and ends the call on carrier loss.
#pragma once

#include <cstdint>

// One pass of the watch without waiting.
void od_kernel(void);
// Waits up to timeout_ms for input from either side (OD_NO_TIMEOUT: no
// limit), running the watch; returns when a key event is queued or the time
// has passed.  Flushes output to both screens before blocking.
void od_kernel_wait(uint32_t timeout_ms);
