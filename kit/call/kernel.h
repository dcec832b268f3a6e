// The kit's background watch, run whenever the door waits for a key and,
// during output, at most every 100 ms: collects key bytes from both sides
// into the input queue and ends the call on carrier loss.
#pragma once

#include <cstdint>

// One pass of the watch without waiting.
void od_kernel(void);
// Waits up to timeout_ms for input from either side (OD_NO_TIMEOUT: no
// limit), running the watch; returns when a key event is queued or the time
// has passed.  Flushes output to both screens before blocking.
void od_kernel_wait(uint32_t timeout_ms);
// The watch while a write waits for a full line: one pass, unless the call
// has not started or is ending (false, nothing run).  Set as the line's hook
// at start (line_set_watch).
bool output_wait_watch(void);
// Sets the hooks by which the floors below reach the call: the watch that
// output runs and the watch while a write waits (the key queue's filter is
// set by call_watch_start).  Run at the start of the call (od_init).
void kernel_set_hooks(void);
// Runs hook each time the kit is about to block waiting for keys, after
// output has been flushed (a test looks at the screen and types on).
void input_set_wait_hook_for_test(void (*hook)(void));
