// Finding the board's files whatever letter case it wrote their names in: a
// DOS board writes DOOR.CFG and DORINFO1.DEF in capitals, a Linux board or
// an archive may give them in small letters.  Only the file name itself is
// matched without regard to case; directories must be named as they are.
#pragma once

#include <cstddef>
#include <ctime>

// Finds name in dir ("" for the current directory) without regard to case:
// a regular file that this process can open for reading.  The name as
// written wins over another case.  Fills path (dir joined with the name as
// it is on disk; capacity bytes) and, when mtime is not null, its time.
// Returns false when there is none or the path does not fit.
bool nocase_find(const char *dir, const char *name, char *path, size_t capacity, time_t *mtime);
// The readable regular file that path names, its last part matched without
// regard to case: path itself when it names one, else the file found in
// path's directory.  A directory, or a path ending in '/', is no file.
bool nocase_resolve(const char *path, char *out, size_t capacity);
