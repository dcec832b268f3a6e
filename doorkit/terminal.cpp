// STUB: local console.
#include "doorkit/terminal.h"
// Leaves the console untouched and offers no descriptor for local keys.
void terminal_start(void) {}
void terminal_restore(void) {}
void terminal_flush(void) {}
int terminal_input_fd(void) { return -1; }
