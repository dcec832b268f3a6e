// The end of the call, in its fixed order: the minutes settled, the ending
// window, the start directory back, the door information file written back,
// the log's closing line, the hang-up when asked, the local screen restored
// and the line given back.  Also od_exit (declared in odkit.h), and the
// call's life: started by od_init, ending, ended.  Owns the ending window
// and that life.
#pragma once

#include "kit/call/call_watch.h"

// The call has started (the end of od_init's set-up): from here the end of
// the call has something to give back.
void end_call_mark_started(void);
// True between the end of od_init's set-up and the end of the call.
bool od_kit_active(void);
// True once the end of the call has begun.
bool od_kit_ending(void);

// A forced end, as the call's loop runs it when the end is due: the end's
// text to the caller (the time limit's, inactivity's), the lock-out's
// security 0, the end of the call with the end's closing log line, then the
// process ends with the end's errorlevel.  at_exit: run from the exit
// handler, where the process is already ending: it then ends with the
// errorlevel without running the exit handlers again.
[[noreturn]] void end_call_forced(CallEnd end, bool at_exit);
// The exit handler's end: a normal return to the board, no hang-up, "Exiting
// door"; the process then ends by itself.
void end_call_normal(void);
