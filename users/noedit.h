// The protected-user list NOEDIT.TXT: users who cannot be changed.  Where
// the list is looked for and how it was found: noedit_open.h.
#pragma once

#include <cstddef>
#include <cstdio>

// The list's stream, read as GB2312; null when there is no list or it
// could not be read.  nfp_other: the list's second reading, when the file
// reads both as GB2312 and as UTF-8 (null otherwise); a name in either is
// protected.
extern FILE *nfp;
extern FILE *nfp_other;
// 1 when a list is there that could not be read, or that others may
// write: it protects everyone, since the names it may hold are not known.
extern int No_Edit_All;

// 1 when the name is protected: a line of the list, in either reading,
// equals id (ASCII letters folded), or the list protects everyone
// (No_Edit_All); else 0.
int Find_NO_Edit(const char *id);
// Reads the next line of f into Line (80 bytes, not terminated), dropping
// carriage returns and ending the file at a Ctrl-Z.  Returns the bytes
// stored, line feed (or 255 at the end of the file) included, or -1 when the
// end of the file was already reached.  A line of more than 79 bytes is read
// past to its line feed and gives 0 (nothing usable stored).
int Read_A_Line(FILE *f, char *Line);
