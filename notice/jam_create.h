// Making a new, empty JAM base for the notices: what a board's own
// message-base utility would make, so that a new board has a base before
// the first notice.  Never touches a base that is there.
#pragma once

#include "notice/jam_check.h"

// Mode of the files a new base gets: the board's user and group read and
// write it (the door, the tosser, the readers), nobody else.
constexpr unsigned JAM_NEW_BASE_MODE = 0660;

// Creates the base JamFile (path without extension): JamFile.jhr holding
// the 1024-byte base header (signature, the creation date, counters 0, no
// password, base message number 1) and empty JamFile.jdt, .jdx and .jlr
// (the last-read file, which readers such as jamnntpd want), each of mode
// JAM_NEW_BASE_MODE whatever the umask.  The header file is written whole
// under a private name and linked into place last, so that no reader ever
// sees half a base.  When any of the four files exists (as anything: a
// link, a directory), nothing is created.  Returns 1 when the base is made
// and on the disk; else 0 with why (JAM_CHECK_TEXT_SIZE bytes) naming the
// file and the cause, and every file it made removed again.
int Jam_Create_Base(const char *JamFile, char *why);
