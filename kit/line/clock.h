// The kit's two clocks, at the bottom so that every floor reads the same
// time.  The monotonic clock (milliseconds that only go forward) counts
// every span of the call: minutes used and left, inactivity, the key
// latency and every timeout, so that a step of the wall clock (NTP, the
// sysop setting the date) neither ends nor lengthens a call.  The wall clock
// gives dates and times of day only: the log's lines, today's paging hours.
// Tests replace both through one seam.
#pragma once

#include <ctime>

// Milliseconds of the monotonic clock.
long long clock_now_ms(void);
// Seconds since 1970 by the wall clock.
time_t clock_wall(void);
// Replaces the clocks for a test; null restores the real one.
void clock_set_for_test(long long (*monotonic_ms)(void), time_t (*wall)(void));
