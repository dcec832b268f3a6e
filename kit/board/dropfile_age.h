// A drop file's age at the start of the call: whether one that the search
// found describes a call that has ended (a file an earlier call left in a
// directory the search reaches) or is dated in the future, and its age in
// words for the log and the start-up report.  The sysop's tool that checks a board's set-up uses the
// same rule.
#pragma once

#include <cstddef>
#include <ctime>

// True when a drop file last written at `written` describes a call that had
// ended by `start`: it was written longer before the start than the minutes
// left that it gives, counted in whole minutes (so a file giving 0 minutes
// left that was written within the minute still counts).  Minutes below 0
// count as 0; a file written after the start is never stale.
bool dropfile_is_stale(time_t written, time_t start, long minutes_left);
// How far after the start a drop file may be dated and still be this
// call's: the board's clock and a shared file system's may differ a little.
constexpr long long DROPFILE_FUTURE_SLACK = 5 * 60;
// True when a drop file last written at `written` is dated more than
// DROPFILE_FUTURE_SLACK seconds after `start`: no board wrote it for this
// call (a date set ahead would make a planted file win the search, and it
// would never grow old).
bool dropfile_is_future(time_t written, time_t start);
// How long before `start` a file was written, in words: "12 s", "5 min",
// "3 h 10 min", "4 days 2 h" ("0 s" for a file written after the start).
// With the two times the other way round, how far ahead of the start a
// file is dated.
void dropfile_age_text(time_t written, time_t start, char *out, size_t cap);
