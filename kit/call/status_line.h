// The local status line: rows 24 and 25 of the local screen, which the kit
// keeps for a two-row summary of the call (caller, location, node, rate,
// security, minutes left, the local keyboard off) in the layout of the
// chosen personality.  It is written into the local cell buffer only; the
// caller never sees it.  Owns the chosen layout, the call's values it was
// handed at the start, and whether the line is running.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t STATUS_NAME_SIZE = 40;   // the longest of the names shown

// What the line shows that stays the same for the whole call.
struct StatusCall {
    const char *personality;   // "STANDARD", "REMOTEACCESS", "WILDCAT" or
                               // "PCBOARD"; null or any other: STANDARD
    char user_name[STATUS_NAME_SIZE];
    char user_location[STATUS_NAME_SIZE];
    char system_name[STATUS_NAME_SIZE];
    int16_t node;
    uint32_t baud;             // 0: a local call
    int16_t page_start, page_end;   // paging hours, minutes after midnight
};

// What changes during the call.
struct StatusNow {
    int16_t minutes_left;
    uint16_t security;
    bool keyboard_off;
    long long now_ms;   // the monotonic clock when the loop looked
};

// Starts the status line for the call and draws it.
void status_line_start(const StatusCall &call, const StatusNow &now);
// Redraws rows 24-25 when a value they show has changed (minutes left,
// security, the paging state, ...).  Does nothing while not started.
void status_line_update(const StatusNow &now);
// Stops the status line and blanks rows 24-25, so that the whole screen is
// plain again for the end of the call.
void status_line_stop(void);
// Milliseconds from now_ms until the paging state shown may change (the
// wall clock's next minute) when the running layout shows it; -1 otherwise.
long long status_line_next_change_ms(long long now_ms);
