// EXITINFO.BBS written back at the end of the call.
#pragma once

// EXITINFO.BBS at path: the record as read, with the call values put in,
// written in one write at offset 0 without truncation.  False, with *why,
// when nothing was written.
bool dropfile_write_exitinfo(const char *path, int call_minutes, const char **why);
