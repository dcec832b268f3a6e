// STUB: log file.
#include "doorenv/logfile.h"
time_t (*log_clock)(void) = nullptr;
void log_open(void) {}
void log_close(int, int) {}
