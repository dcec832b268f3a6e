// Opening the board's and the sysop's files for reading without waiting:
// a FIFO or a device put in a file's place never holds the door up, and
// the caller looks at what it opened before it reads.
#pragma once

#include <cstdio>
#include <sys/stat.h>

// Opens path read-only without waiting; the descriptor, or -1.
int read_open_nowait(const char *path);
// A stream that reads the file open on fd, with its no-wait flag taken off
// again (a regular file never waits).  On failure fd is closed and the
// result is null.
FILE *read_stream(int fd);
// Opens path for reading without waiting and gives a stream when what it
// opened is a regular file (its status in st when st is not null); null for
// anything else, a FIFO or device swapped in after a look at the name too.
FILE *read_open_regular(const char *path, struct stat *st = nullptr);
