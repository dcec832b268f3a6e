// The log file: heading and entry lines of each call, the closing line at
// the end of the call, and the kit's message, day and month tables.  Owns
// the open log stream.
#pragma once

#include <cstddef>

// Fills od_logfile_messages, od_day and od_month where an entry is unset.
void log_fill_tables(void);
// Opens the log at the end of start-up and writes the heading and the
// "entering door" entry.  Takes from od_control, once, what the log needs
// for the rest of the call (the message table, whether logging is off, the
// file's name).  Does nothing more when logging is off or the file cannot be
// opened (then nothing is logged in this run).
void log_open(void);
// Writes entry index of the message table log_open took; false when there
// is no such entry or it was not written.
bool log_write_message(int index);
// A start of the call that fails: opens the log as log_open does, writes
// the heading and text as its one entry, and closes it for good.  Does
// nothing when logging is off or the log cannot be opened.
void log_start_failure(const char *text);
// Why log_open could not open the log ("No log: <absolute path>: <cause>"),
// or null when it was opened or logging is off.
constexpr size_t LOG_FAILURE_NOTE_SIZE = 320;
const char *log_open_failure(void);
// A start that fails before the log is open: appends one entry line to the
// log the configuration names ("Start failed on <day> <date>: <message>
// <detail>"), when the program keeps a log and it is not disabled.  The
// file is opened as log_open opens it (a regular file only) and closed.
void log_start_failure(const char *message, const char *detail);
// Writes the closing entry (index into od_control.od_logfile_messages, or -1
// for "Exiting door with errorlevel %d" with errorlevel) and closes the log.
// Nothing more is written in this run.
void log_close(int message_index, int errorlevel);
// Forgets that the log was opened and closed (tests run several calls in
// one process).
void log_reset(void);
