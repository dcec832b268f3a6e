// The watch over the call: which end of the call is due, and which warning.
// It keeps the call's clock on the monotonic clock (the minutes of the call
// counted from its start and taken off the minutes left, with warnings at 3,
// 2 and 1 minutes left; the inactivity limit, with a warning 10 seconds
// before), and takes the ends that others saw (the kernel's hang-up and
// signal, the sysop's keys).  It ends nothing and shows nothing itself: the
// call's loop acts on what it says.  Owns the call's timers, the minutes
// left during the call and the end that is due.
#pragma once

#include <cstdint>

// The kit's forced ends of a call.
enum CallEnd {
    END_NONE = 0,
    END_CARRIER,         // carrier lost, or the board's hang-up signal
    END_SYSOP_HANG_UP,   // the sysop's hang-up key
    END_LOCK_OUT,        // the sysop's lock-out key: hang-up with security 0
    END_RETURN,          // the sysop sends the caller back to the board
    END_WILDCAT,         // WILDCAT's Alt+1 to Alt+8
    END_TIME,            // no minutes left
    END_INACTIVITY,      // no key for the inactivity time
};

struct WatchSettings {
    long long start_ms;           // start of the call, monotonic
    int16_t minutes_left;         // at the start of the watch
    uint16_t inactivity_seconds;  // 0: no limit
};

// Starts the watch at the end of the call's start: the minutes are counted
// from settings.start_ms, the inactivity timer from now_ms; no end is due.
void call_watch_start(const WatchSettings &settings, long long now_ms);
// Stops the watch (the end of the call has begun): the clock is looked at no
// more; the minutes stay for the settlement.
void call_watch_stop(void);

// Notes an end that someone saw.  The first one noted is the end of the
// call; later ones change nothing.
void call_watch_note_end(CallEnd end);
// The end that is due, END_NONE while the call goes on.
CallEnd call_watch_due(void);

// What the clock says at now_ms: the minutes are counted down (and END_TIME
// noted when none are left), the inactivity limit is checked (END_INACTIVITY).
// Fills warnings with up to two texts to show (the minutes warning, the
// inactivity warning), each once; returns their number.  Nothing while an end
// is due or the watch is stopped.
int call_watch_check(long long now_ms, const char *warnings[2]);
// Milliseconds from now_ms until the clock next has something to say (the
// next whole minute of the call, the inactivity warning or limit); -1 when
// the watch is stopped.
long long call_watch_next_due_ms(long long now_ms);

// A key from either side: the inactivity timer starts again.
void call_watch_key_seen(long long now_ms);
// While held (the sysop chats or is in a shell) inactivity is not counted;
// on release the timer starts again from now_ms.
void call_watch_hold_inactivity(bool held, long long now_ms);

// The minutes left, with the whole minutes of the call up to now_ms taken off.
int16_t call_watch_minutes_left(long long now_ms);
// The sysop's time keys: one minute more or less (never below 0).
void call_watch_add_minute(int direction);
// Whole minutes since the start of the call.
int call_watch_call_minutes(long long now_ms);
