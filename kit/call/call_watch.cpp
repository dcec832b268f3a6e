// The watch's state and its reading of the clock (see call_watch.h).  All
// of its times are the monotonic clock's milliseconds, handed in by the
// loop, so a step of the wall clock changes nothing here.
#include "kit/call/call_watch.h"

#include <cstdio>

// Turns millisecond readings passed in by the caller into a countdown of minutes, an idle timer
// and at most one recorded end. All functions share the single static state below, which
// call_watch_start must fill before the rest mean anything. A check first takes elapsed minutes
// off, then looks at the time warning, then at idleness. The next-due function works from the same
// counters, so it tells how long the loop may wait before checking again.
constexpr long long MINUTE_MS = 60 * 1000;
constexpr long long SECOND_MS = 1000;
constexpr int WARN_FROM_MINUTES = 3;
constexpr long long INACTIVITY_WARNING_SECONDS = 10;
constexpr size_t WARNING_CAP = 64;

static const char INACTIVE_WARNING[] = "\a\n\rAre you still there? Press a key, or the call ends in 10 seconds.\n\r";

static struct {
    bool running;
    long long start_ms;
    long minutes_counted;          // whole minutes of the call already taken off
    int16_t minutes_left;
    uint16_t inactivity_seconds;
    long long last_key_ms;
    bool inactivity_warned;
    bool inactivity_held;
    int16_t last_time_warning;     // minutes left at the last warning, 0 none
    CallEnd due;
} watch;

static char time_warning[WARNING_CAP];

void call_watch_start(const WatchSettings &settings, long long now_ms)
{
    watch = {};
    watch.running = true;
    watch.start_ms = settings.start_ms;
    watch.minutes_left = settings.minutes_left;
    watch.inactivity_seconds = settings.inactivity_seconds;
    watch.last_key_ms = now_ms;
}

void call_watch_stop(void) { watch.running = false; }

void call_watch_note_end(CallEnd end)
{
    if (watch.due == END_NONE) watch.due = end;
}

CallEnd call_watch_due(void) { return watch.due; }

int call_watch_call_minutes(long long now_ms)
{
    const long long elapsed = now_ms - watch.start_ms;
    return elapsed > 0 ? static_cast<int>(elapsed / MINUTE_MS) : 0;
}

int16_t call_watch_minutes_left(long long now_ms)
{
    const long minutes = call_watch_call_minutes(now_ms);
    // Only minutes not yet counted come off, so repeated calls within one minute change nothing.
    // At 150000 ms elapsed the call is 2 minutes old; with 1 already counted, one more is taken.
    // This also works after call_watch_stop, which the settlement at the end relies on.
    while (watch.minutes_counted < minutes) {
        watch.minutes_left--;
        watch.minutes_counted++;
    }
    return watch.minutes_left;
}

void call_watch_add_minute(int direction)
{
    if (direction > 0 && watch.minutes_left < INT16_MAX) watch.minutes_left++;
    if (direction < 0 && watch.minutes_left > 0) watch.minutes_left--;
}

void call_watch_key_seen(long long now_ms)
{
    watch.last_key_ms = now_ms;
    watch.inactivity_warned = false;
}

void call_watch_hold_inactivity(bool held, long long now_ms)
{
    watch.inactivity_held = held;
    // Release counts as a key press; otherwise the whole held time would count as idle at the next
    // check.
    if (!held) call_watch_key_seen(now_ms);
}

static bool inactivity_counts(void) { return watch.inactivity_seconds > 0 && !watch.inactivity_held; }

// The warning of the minutes left, once at each of 3, 2 and 1; null when
// none is due.
static const char *warn_time(void)
{
    const int16_t left = watch.minutes_left;
    if (left > WARN_FROM_MINUTES) {
        watch.last_time_warning = 0;   // time was granted: warn again on the way down
        return nullptr;
    }
    if (left == watch.last_time_warning) return nullptr;
    // Zero can stand for no warning because call_watch_check ends the call before a count of 0
    // gets here.
    watch.last_time_warning = left;
    snprintf(time_warning, sizeof time_warning, "\a\n\rOnly %d minute%s left in this session.\n\r", left,
             left == 1 ? "" : "s");
    return time_warning;
}

int call_watch_check(long long now_ms, const char *warnings[2])
{
    int count = 0;
    if (!watch.running || watch.due != END_NONE) return 0;
    // This comes first because warn_time reads the minutes left without updating them, and so that
    // END_TIME wins when both limits have passed.
    if (call_watch_minutes_left(now_ms) <= 0) {
        call_watch_note_end(END_TIME);
        return 0;
    }
    if (const char *text = warn_time()) warnings[count++] = text;

    if (inactivity_counts()) {
        const long long idle = now_ms - watch.last_key_ms;
        const long long limit = watch.inactivity_seconds * SECOND_MS;
        if (idle >= limit) {
            call_watch_note_end(END_INACTIVITY);
        } else if (!watch.inactivity_warned && idle >= limit - INACTIVITY_WARNING_SECONDS * SECOND_MS) {
            watch.inactivity_warned = true;
            warnings[count++] = INACTIVE_WARNING;
        }
    }
    return count;
}

long long call_watch_next_due_ms(long long now_ms)
{
    if (!watch.running) return -1;
    if (watch.due != END_NONE) return 0;
    long long next = watch.start_ms + (watch.minutes_counted + 1) * MINUTE_MS - now_ms;
    if (inactivity_counts()) {
        const long long limit = watch.last_key_ms + watch.inactivity_seconds * SECOND_MS;
        const long long warning = limit - INACTIVITY_WARNING_SECONDS * SECOND_MS;
        // Once the warning is out, its moment lies in the past and would give a wait of 0 on every
        // pass. With a 300 second limit and the last key at 0, the target moves from 290000 to
        // 300000.
        const long long at = watch.inactivity_warned ? limit : warning;
        if (at - now_ms < next) next = at - now_ms;
    }
    // A moment already passed gives 0, since -1 means stopped.
    return next < 0 ? 0 : next;
}
