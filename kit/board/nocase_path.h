// Finding the board's files whatever letter case it wrote their names in: a
// DOS board writes DOOR.CFG and DORINFO1.DEF in capitals, a Linux board or
// an archive may give them in small letters, and a sysop's door.cfg names
// C:\RA\MsgBase\Users.Bbs for /ra/msgbase/USERS.BBS.  Every part of a path,
// directories and the file, is matched so: a part that is there as
// written is taken as it is, else one that differs only in the case of its
// ASCII letters.
#pragma once

#include <cstddef>
#include <ctime>

// Finds name in dir ("" for the current directory) without regard to case:
// a regular file that this process can open for reading.  The name as
// written wins over another case.  Fills path (dir joined with the name as
// it is on disk; capacity bytes) and, when mtime is not null, its time.
// Returns false when there is none or the path does not fit.
bool nocase_find(const char *dir, const char *name, char *path, size_t capacity, time_t *mtime);
// The readable regular file that path names, every part matched without
// regard to case: path itself when it names one, else the file found in
// path's directory.  A directory, or a path ending in '/', is no file.
bool nocase_resolve(const char *path, char *out, size_t capacity);
// path (in this system's form) with each part matched on disk without
// regard to case into out (capacity bytes): a part there as written stays,
// one found in another case takes the name on disk (the smallest in byte
// order when there are several), one not found stays as written, and so do
// "." and "..".  The result is as long as path.  False when it does not fit.
bool nocase_path(const char *path, char *out, size_t capacity);
// The same for a path whose last part is the stem of files that share it
// (a JAM base: NOTICES.jhr, .jdt, .jdx): the stem is matched as the one of
// an entry that is stem + extension, the extension as written.
bool nocase_stem_path(const char *path, const char *extension, char *out, size_t capacity);
