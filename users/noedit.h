// The protected-user list NOEDIT.TXT: users who cannot be changed.
#pragma once

#include <cstddef>
#include <cstdio>

// The list's stream, opened "r" at start-up; null when there is no list.
// nfp_other: the list's second reading, when the file reads both as GB2312
// and as UTF-8 (null otherwise); a name in either is protected.
extern FILE *nfp;
extern FILE *nfp_other;

// Opens NOEDIT.TXT in the current directory into nfp (and nfp_other), when
// it is there and nobody but the door's user or root can have written it;
// otherwise refusal (cap bytes) says why (empty when there is no list).
void Open_No_Edit_List(char *refusal, size_t cap);
// 1 when a line of the list, in either reading, equals id (ASCII letters
// folded), else 0.
int Find_NO_Edit(const char *id);
// Reads the next line of f into Line (80 bytes, not terminated), dropping
// carriage returns and ending the file at a Ctrl-Z.  Returns the bytes
// stored, line feed (or 255 at the end of the file) included, or -1 when the
// end of the file was already reached.  A line of more than 79 bytes is read
// past to its line feed and gives 0 (nothing usable stored).
int Read_A_Line(FILE *f, char *Line);
