// The end of the call: od_exit and the exit handler's normal end.
#pragma once

// True between the end of od_init and the end of the call.
bool od_kit_active(void);
// Marks the kit as no longer started (the end of the call has run).
void od_kit_mark_ended(void);
// The exit handler's end: a normal return to the board, no hang-up; the
// process then ends by itself.
void od_exit_from_handler(void);
