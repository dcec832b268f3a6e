// The kit's clock: milliseconds that only go forward (CLOCK_MONOTONIC), with
// a seam for tests to replace it.  At the bottom so that the line's write
// timeout and every floor above read the same time.
#pragma once

long long clock_now_ms(void);
// Replaces the clock (null restores the real one).
void clock_set_for_test(long long (*now_ms)(void));
