// A drop file's age at the start of the call: whether one that the search
// found describes a call that has ended (a file an earlier call left in a
// directory the search reaches), and its age in words for the log and the
// start-up report.  The sysop's tool that checks a board's set-up uses the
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
// How long before `start` a file was written, in words: "12 s", "5 min",
// "3 h 10 min", "4 days 2 h" ("0 s" for a file written after the start).
void dropfile_age_text(time_t written, time_t start, char *out, size_t cap);
