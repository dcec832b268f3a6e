// Opening the door information files: for reading without waiting, and for
// the write-back only into the very file that was read.
#pragma once

#include <cstdio>
#include <ctime>
#include <sys/types.h>

// The file a drop file was read from, as the descriptor that read it saw
// it: the write-back goes only into that file.
struct DropIdentity {
    bool known;
    dev_t device;
    ino_t inode;
    time_t written;   // last-written time
};

// Opens path for reading: a regular file only, and without waiting (a FIFO
// in its place is neither waited on nor read).  *id gets the identity of
// the file opened.  Null when it cannot be opened or is no regular file.
FILE *drop_open_read(const char *path, DropIdentity *id);
// The permission bits a drop file the door writes back keeps of the old
// file's: read and write, never write for others.  A file planted with
// set-id, execute or world-write bits must not come back with them from a
// door that may run as root.
constexpr mode_t DROP_WRITE_BACK_MODE = 0664;
// Opens path for the write-back when it is still the file read (id): the
// name is not followed when it is a symbolic link, nothing waits, and the
// file opened must be a regular file of the same device and inode.  The
// bits beyond DROP_WRITE_BACK_MODE are taken off the file before anything
// is written into it (where the door may change its mode; a writer that
// does not own it clears set-id bits by writing).  The descriptor (write
// only), or -1 with *why saying what the name is now.
int drop_open_write_back(const char *path, const DropIdentity &id, const char **why);
