// The write-back at the end of the call: the caller's record given back in
// the door information file that was read.
#pragma once

#include <cstddef>

// Gives the board the caller's record back in the file that was read, by
// od_info_type: EXITINFO.BBS updated in place, the text kinds recreated with
// the interpreted lines replaced.  call_minutes is the call's length in whole
// minutes.  Kinds without a record (DORINFO, CALLINFO, custom, none) get
// nothing; a file that cannot be opened for writing is left as it was.
void dropfile_write_back(int call_minutes);
// The text kinds (CHAIN.TXT, SFDOORS.DAT form, DOOR.SYS) at path, recreated
// from the lines as read.  False when the file was not replaced.
bool dropfile_write_text(const char *path);
// Replaces the file at path by data through a temporary file beside it and
// a rename, keeping the permission bits, so that a crash leaves either the
// old file or the new one.  A file that cannot be opened for writing as it
// stands (made read-only) is left alone.  False when nothing was written.
bool dropfile_replace_file(const char *path, const char *data, size_t length);
