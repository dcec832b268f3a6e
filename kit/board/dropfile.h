// Door information (drop) files: locating and reading them at the start of
// the call, and the values remembered for the end of the call.
#pragma once

#include "kit/board/dropfile_open.h"

#include <cstdint>
#include <ctime>

struct CallStart {
    time_t start_time;        // when od_init began, by the wall clock (file dates)
    long long start_ms;       // the same moment by the monotonic clock (the call's minutes)
    int16_t minutes_at_start; // user_timelimit as read, before MaximumDoorTime
    uint32_t baud_read;       // line rate as read from the file
    char path[128];           // full path of the file read, empty for none
    char dir[128];            // directory in which it was found
    bool level_set;           // the call set the caller's level (the lock-out's 0):
                              // it goes back even where it equals the value read
};

extern CallStart call_start;

// Steps of the start of the call that concern the drop file: choice of the
// source, locating and reading the file (or local mode, or the command
// line's call).  Ends the process with the start-up report on failure.
void dropfile_start_call(void);

// The parts of dropfile_start_call, for callers that handle the failure
// themselves.  dropfile_choose_source applies the terminal defaults and
// fills the call values from local mode, the custom file, the board's file
// or the command line; false when there is no usable source.
bool dropfile_choose_source(void);
// Minutes left at start, the maximum door time, "Sysop" for an empty
// sysop name, the local-mode name preset, the rate as read.
void dropfile_settle_call(void);

// True when local mode started without a user name (the name window is
// due).
extern bool dropfile_name_window_wanted;

// Reads the file at a search table position with its reader.
bool dropfile_read(int position, const char *path, const char *dir);
// The identity of the call's drop file, by od_info_type: the EXITINFO.BBS
// record's, or that of the text file whose lines were read last.
const DropIdentity &drop_identity_read(void);

// Writes to the log which drop file was read, its kind and its age at the
// start (or that it is dated in the future), and a file the search passed
// over; run once the log is open.
void dropfile_log_read(void);

// The name of a kind of drop file (od_info_type) as the log gives it.
const char *dropfile_kind_name(uint8_t kind);
// True when the drop file at path, just read, is not this call's: it was
// written longer before call_start.start_time than the minutes left it
// gives (its call has ended), or it is dated in the future
// (dropfile_is_future); dropfile_passed_over_note then says which, naming
// the file.
constexpr size_t DROP_PASSED_OVER_CAP = 512;
bool dropfile_not_this_calls(const char *path);
const char *dropfile_passed_over_note(void);
