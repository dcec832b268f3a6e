// The log file: heading and entry lines of each call.
#pragma once

#include <ctime>

// Opens the log at the end of start-up and writes the heading and the
// "entering door" entry.  Does nothing when logging is off.
void log_open(void);
// Writes the closing entry (index into od_control.od_logfile_messages, or -1
// for "Exiting door with errorlevel %d" with errorlevel) and closes the log.
void log_close(int message_index, int errorlevel);
// Clock used for log lines; tests replace it.
extern time_t (*log_clock)(void);
