// The write-back at the end of the call: the caller's record given back in
// the door information file that was read.
#pragma once

#include "kit/board/dropfile_open.h"

#include <cstddef>

// Gives the board the caller's record back in the file that was read, by
// od_info_type: EXITINFO.BBS updated in place, the text kinds recreated with
// the interpreted lines replaced.  call_minutes is the call's length in whole
// minutes.  Kinds without a record (DORINFO, CALLINFO, custom, none) get
// nothing.  Only the file read at the start is written: a name that is
// something else now (a link, a FIFO, another file), or a file that cannot
// be written as it stands, is left as it is, and the log says why, naming
// the file (dropfile_write_back_failure keeps the line for the console).
void dropfile_write_back(int call_minutes);
// Why the last write-back wrote nothing ("Drop file <path> not written
// back: <why>"), or null when it wrote or had nothing to write.
const char *dropfile_write_back_failure(void);
// The text kinds (CHAIN.TXT, SFDOORS.DAT form, DOOR.SYS) at path, recreated
// from the lines as read.  False, with *why, when the file was not replaced.
bool dropfile_write_text(const char *path, const char **why);
// Replaces the file at path, when it is still the file read (id), by data
// through a temporary file beside it and a rename, keeping its permission
// bits and, where the door may, its owner and group, so that a crash
// leaves either the old file or the new one.  A file that cannot be opened
// for writing as it stands (made read-only) is left alone.  False, with
// *why, when nothing was written.
bool dropfile_replace_file(const char *path, const DropIdentity &id, const char *data, size_t length,
                           const char **why);
