// STUB: the caller's line.
#include "doorkit/line.h"
// Acts as a call without a line: end_call therefore skips drain and hang-up, while line_carrier
// stays true and signals no loss.
int line_open(void) { return -1; }
void line_close(void) {}
bool line_is_open(void) { return false; }
bool line_is_stdio(void) { return false; }
int line_input_fd(void) { return -1; }
void line_write(const void *, size_t) {}
int line_read(void *, size_t) { return 0; }
bool line_carrier(void) { return true; }
void line_purge_input(void) {}
void line_drain(uint32_t) {}
void line_hangup(void) {}
