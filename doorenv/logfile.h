// The log file: heading and entry lines of each call, the closing line at
// the end of the call, and the kit's message, day and month tables.  Owns
// the open log stream.
#pragma once

#include <ctime>

// Fills od_logfile_messages, od_day and od_month where an entry is unset.
void log_fill_tables(void);
// Opens the log file for appending (before the local console is taken
// over), unless logging is off.  A name that is there but is no regular
// file (a symbolic link, a FIFO, a device, a directory) is refused: then
// the call goes on without a log, and the returned text says so (to be
// shown once); otherwise null.  A file that cannot be opened for another
// reason gives no log and null.
const char *log_open_file(void);
// At the end of start-up: opens the log if log_open_file did not, and
// writes the heading and the "entering door" entry.  Does nothing when
// logging is off or the file could not be opened (then nothing is logged
// in this run).
void log_open(void);
// Writes the closing entry (index into od_control.od_logfile_messages, or -1
// for "Exiting door with errorlevel %d" with errorlevel) and closes the log.
// Nothing more is written in this run.
void log_close(int message_index, int errorlevel);
// Clock used for log lines; null means time().  Tests replace it.
extern time_t (*log_clock)(void);
// Forgets that the log was opened and closed (tests run several calls in
// one process).
void log_reset(void);
