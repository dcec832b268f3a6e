// The kit's clock (see clock.h).
#include "kit/line/clock.h"

#include <ctime>

static long long (*test_clock)(void);

long long clock_now_ms(void)
{
    if (test_clock) return test_clock();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void clock_set_for_test(long long (*now_ms)(void)) { test_clock = now_ms; }
