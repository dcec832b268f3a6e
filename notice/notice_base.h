// Whether notices can be posted at all: the JAM base that JamName names is
// checked once at start-up, where a base that cannot take a notice is
// logged and shown on row 22, and again before each change of another
// user's level, which is refused before the level is asked while the base
// stays unusable.
#pragma once

#include "notice/jam_check.h"

#include <cstddef>

// Row 22, column 2, for two seconds at start-up: the base cannot take a
// notice.  Row 22, column 55: a change of another user refused for it.
extern const char Base_Unusable_Start_Text[];
extern const char Base_Unusable_Text[];

// 1 when the base can take a notice; else 0 with why (JAM_CHECK_TEXT_SIZE
// bytes) naming the file and the cause.
int Notice_Base_Usable(char *why);
// The start-up check: when the base cannot take a notice, one log line
// "Notice base not usable: <file>: <cause>" and Base_Unusable_Start_Text on
// row 22 for two seconds (keys typed meanwhile are dropped), then the row
// is blank again.  When it can but others may write its files, a start-up
// note for the sysop (the log, the local console, standard output kept by
// the board) naming them and chmod o-w; the door goes on posting.
void Check_Notice_Base_At_Start(void);
