// Opening the board's and the sysop's files for reading without waiting:
// a FIFO or a device put in a file's place never holds the door up, and
// the caller looks at what it opened before it reads.
#pragma once

#include <cstdio>

// Opens path read-only without waiting; the descriptor, or -1.
int read_open_nowait(const char *path);
// A stream that reads the file open on fd, with its no-wait flag taken off
// again (a regular file never waits).  On failure fd is closed and the
// result is null.
FILE *read_stream(int fd);
