// The notice base's start-up check: whether the JAM base's three files can
// be opened for writing and the header file starts with a JAM base header,
// and if not, which file and why, so that the sysop learns at start-up (and
// not after typing a level and a reason) that notices cannot be posted.
#pragma once

#include <cstddef>

// Size of the text that Jam_Check_Base writes.
constexpr size_t JAM_CHECK_TEXT_SIZE = 200;

// Checks the base JamFile (path without extension) without changing it:
// JamFile.jhr, .jdt and .jdx open for reading and writing as regular files
// (none of them a symbolic link: the writer follows none),
// and .jhr holds a whole base header with the "JAM" signature.  Returns 1
// when the base can take a notice; else 0 with why (JAM_CHECK_TEXT_SIZE
// bytes) naming the file and the cause, e.g. "NOTICES.jhr: Permission
// denied" or "NOTICES.jhr: no JAM signature in its header".
int Jam_Check_Base(const char *JamFile, char *why);
// 1 when others than the files' owner and group may write one of the
// base's files (.jhr, .jdt, .jdx, and .jlr when it is there): any local
// user could then forge or wreck the notices.  why (JAM_CHECK_TEXT_SIZE
// bytes) then names each such file with its mode, e.g. "NOTICES.jhr (mode
// 0666), NOTICES.jdx (mode 0666)"; 0 when none is.
int Jam_Base_Open_To_Others(const char *JamFile, char *why);
