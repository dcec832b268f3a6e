// The benchmarks' clock: monotonic seconds.  <chrono> does not build with
// the GB2312 execution character set.
#pragma once

#include <time.h>

inline double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
