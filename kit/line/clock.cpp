// The kit's clocks (see clock.h).
#include "kit/line/clock.h"

// Both pointers start null as statics, so each clock reads the system's time until its own
// replacement is set.
static long long (*test_monotonic)(void);
static time_t (*test_wall)(void);

long long clock_now_ms(void)
{
    if (test_monotonic) return test_monotonic();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Part milliseconds are dropped: 2 s and 345678901 ns give 2000 + 345 = 2345.
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

time_t clock_wall(void) { return test_wall ? test_wall() : time(nullptr); }

void clock_set_for_test(long long (*monotonic_ms)(void), time_t (*wall)(void))
{
    test_monotonic = monotonic_ms;
    test_wall = wall;
}
