// The age rules for drop files found by the search; see dropfile_age.h.
#include "kit/board/dropfile_age.h"

#include <cstdio>

// Both functions work from start minus written in seconds: one holds that age against the minutes
// left, the other puts it into words.
constexpr long long MINUTE = 60, HOUR = 60 * MINUTE, DAY = 24 * HOUR;
constexpr long long SECONDS_SHOWN_BELOW = 2 * MINUTE;
constexpr long long MINUTES_SHOWN_BELOW = HOUR;
constexpr long long HOURS_SHOWN_BELOW = 2 * DAY;

bool dropfile_is_stale(time_t written, time_t start, long minutes_left)
{
    const long long age = static_cast<long long>(start) - static_cast<long long>(written);
    if (age <= 0) return false;
    const long long left = minutes_left > 0 ? minutes_left : 0;
    // Division drops odd seconds: with 5 minutes left, a file 359 s old still counts and one 360 s
    // old is stale.
    return age / MINUTE > left;
}

bool dropfile_is_future(time_t written, time_t start)
{
    return static_cast<long long>(written) - static_cast<long long>(start) > DROPFILE_FUTURE_SLACK;
}

void dropfile_age_text(time_t written, time_t start, char *out, size_t cap)
{
    long long age = static_cast<long long>(start) - static_cast<long long>(written);
    if (age < 0) age = 0;
    // Each limit belongs to the next form: 119 gives "119 s", 120 gives "2 min", and 48 hours
    // gives "2 days 0 h".
    if (age < SECONDS_SHOWN_BELOW) snprintf(out, cap, "%lld s", age);
    else if (age < MINUTES_SHOWN_BELOW) snprintf(out, cap, "%lld min", age / MINUTE);
    else if (age < HOURS_SHOWN_BELOW) snprintf(out, cap, "%lld h %lld min", age / HOUR, age % HOUR / MINUTE);
    else snprintf(out, cap, "%lld days %lld h", age / DAY, age % DAY / HOUR);
}
