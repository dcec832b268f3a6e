// The call's loop: the one place that acts during a call.  Every wait of the
// program (od_get_input and the kit calls built on it, od_sleep,
// od_clear_keybuffer) runs it: it asks the kernel what came and the watch
// what is due, and acts on it: a key is handed on to the program (or taken by
// the sysop's key table), a chat or the shell runs, an end that is due ends
// the call.  While the program writes, the floors below ask it through the
// hooks it sets (output, a write waiting on a full line); there it only
// takes in keys and asks the watch, and once an end is due output does
// nothing more until the program's next wait, where the end runs.
#pragma once

#include <cstdint>

// Sets the hooks by which the floors below reach the call (output, a write
// that waits on a full line).  Run at the start of od_init.
void call_loop_set_hooks(void);
// Starts the watch and the sysop's keys at the end of od_init: the call's
// minutes from its start, the inactivity timer from now, the time-adjust
// keys at their defaults (local Up and Down); from here every key passes the
// sysop's key table before the queue; with show_status_line the status
// line starts with the call's values.
void call_loop_start(bool show_status_line);

// Waits up to timeout_ms (OD_NO_TIMEOUT: no limit) until a key for the
// program is queued, acting on what comes: a due end ends the call (the
// process ends in here), a chat or shell the sysop asked for runs.  Sleeps
// until the next thing that is due, never in a fixed tick.
void call_loop_wait(uint32_t timeout_ms);
// One look at both sides without waiting, acting on a due end.
void call_loop_look(void);
// A plain wait of milliseconds: no key is read; a due end, and the board's
// hang-up signal during the wait, end the call.
void call_loop_sleep(uint32_t milliseconds);
// From the exit handler: the end of the call, a forced one when an end was
// due and not acted on yet (the program returned first), else the normal
// end.
void call_loop_at_exit(void);

// Runs hook each time the loop is about to sleep waiting for keys, after
// output has been flushed (a test looks at the screen and types on).
void call_loop_set_wait_hook_for_test(void (*hook)(void));
