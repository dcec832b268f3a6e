// The local console: the controlling terminal on which the local screen's
// cell buffer is drawn, and from which the sysop's keys are read.
#pragma once

// Takes over the terminal if there is one (raw mode, restored at exit and on
// signals).  Without a terminal, or in silent mode, nothing is drawn.
void terminal_start(void);
// Gives the terminal back in the state it was found in.  Safe to call twice
// and from a signal handler.
void terminal_restore(void);
// Draws the cells of the local screen that changed since the last call.
void terminal_flush(void);
// Descriptor to poll for local key bytes, or -1.
int terminal_input_fd(void);
