// Output buffering shared by the od_... output operations.
#pragma once

#include "kit/screen/encode.h"

// The caller's terminal as the start of the call found it: its mode (plain,
// ANSI, AVATAR) and whether it takes the clear-screen code.  Until this is
// set, output is plain text without clearing.
void output_configure(EncodeMode mode, bool screen_clearing);

// Sends what is buffered for the caller (one write) and redraws the changed
// cells of the local screen.
void od_flush_output(void);

// The hook the call sets at start: the kit's watch, which each od_...
// output operation runs first.  It returns false once an end of the call
// is due: the operation then does nothing, and the call's loop ends the
// call when the program next waits.  Without a hook output runs no watch.
void output_set_watch(bool (*watch)(void));
