// The kit's watch over the call's clock, run inside the kit's own calls:
// the minutes left counted down once a minute with warnings at 3, 2 and 1,
// the inactivity limit with a warning 10 seconds before, and the sysop's
// local keys that end the call, adjust the time, or start a chat, the shell
// or keyboard off (run by sysop_actions).  Owns the watch's
// timers; ends the call through od_exit.
#pragma once

#include "kit/odkit.h"

#include <cstdint>
#include <ctime>

// Starts the watch at the end of od_init: the minutes are counted from the
// start of the call, the inactivity timer from now, and the time-adjust
// keys get their defaults (local Up and Down); from here every key passes
// call_watch_take_key before the queue.
void call_watch_start(void);
// Stops the watch (the end of the call has begun).
void call_watch_stop(void);

// Checks the clock: counts down the minutes left, warns, and ends the call
// when they reach 0 or when no key came for od_control.od_inactivity
// seconds.  Does nothing while the watch is not started.
void call_watch(void);
// Brings user_timelimit up to date with the minutes the call has lasted,
// without ending the call (for the end of the call's time settlement).
void call_watch_count_minutes(void);
// A key from either side: the inactivity timer starts again.
void call_watch_key_seen(void);
// The call's look at every key before the queue (the queue's filter): the
// inactivity timer starts again, and true for a key the door is not to get
// (a sysop key, which acts here, or a local key while the keyboard is off).
bool call_watch_take_key(const tODInputEvent &event);
// While held (the sysop chats or is in a shell) inactivity is not counted;
// on release the timer starts again.
void call_watch_hold_inactivity(bool held);
// An extended key from the LOCAL keyboard: true when it was one of the
// sysop's keys and has been acted on (it is then not given to the door).
// Keys from the caller must never be passed here.
bool call_watch_sysop_key(uint8_t scan_code);

// The clock of the watch and of the end of the call, in seconds; null means
// time().  Tests replace it.
extern time_t (*call_watch_clock)(void);
time_t call_watch_now(void);
