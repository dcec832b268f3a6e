// Paging hours: the seven <Day>PagingHours keywords (only today's counts),
// whether a minute lies in the paging range, and the time-list reader that
// the custom file's time lines share.
#pragma once

#include <cstdint>

// Paging-hours keyword for the given day (0 Sunday).
void paging_hours_keyword(int day, const char *value);
// True when the sysop may be paged at this minute after midnight, by the
// paging hours from start to end (minutes after midnight, as
// od_pagestartmin and od_pageendmin hold them; a range past midnight when the
// start is later than the end; the end minute itself is outside).
bool kit_paging_allowed(int minute, int start, int end);

// A time list: up to three numbers separated by one of ": . , ;".
struct TimeList {
    int count;            // numbers actually given, 0 to 3
    uint32_t number[3];   // numbers not given are 0
};
// Reads one time list from *text and moves *text to where it stopped.
TimeList kit_time_list(const char **text);
