// The end of the call: od_exit, the kit's forced ends and the exit handler's
// normal end.  Owns the ending window on the local screen.
#pragma once

// True between the end of od_init and the end of the call.
bool od_kit_active(void);
// True once the end of the call has begun.
bool od_kit_ending(void);
// Marks the kit as no longer started (the end of the call has run).
void od_kit_mark_ended(void);
// The exit handler's end: a normal return to the board, no hang-up; the
// process then ends by itself.
void od_exit_from_handler(void);
// A forced end from inside a kit call: the end of the call with the closing
// log line log_index (an index of od_logfile_messages, or -1 for "Exiting
// door with errorlevel %d"), then the process ends with errorlevel.  Runs
// at most once; a call while the end runs returns at once.  While the
// program holds forced ends (od_hold_forced_ends), the end is noted instead
// and takes effect when the hold is released; only the first one counts.
void end_call_forced(int log_index, int errorlevel, bool hangup);
// The sysop's lock-out: user_security becomes 0, then the forced end of the
// hang-up key.  Held like any forced end, the level 0 included.
void end_call_lock_out(void);
// od_exit (declared in odkit.h) runs the end of the call: the time withheld
// and granted is settled, the ending window shown, the start directory
// restored, the door information file written back, the log given its
// closing line, the line hung up when asked and given back, and the local
// screen restored.  Runs at most once.
