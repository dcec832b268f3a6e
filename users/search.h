// Finding a user by part of the name, and the scan over every record that
// it runs on.
#pragma once

#include <cstdint>

// Called with each record as stored (length-prefixed name); nonzero stops
// the scan there.
typedef int (*User_Record_Visitor)(const uint8_t *record, void *context);
// Hands every whole record of ufp from byte position pos on to visit, read
// in large blocks straight from the file (not through the stream), so that
// a look at every record costs about one sequential read of the file.
// Returns the byte position of the record visit stopped at, or -1 at the
// end of the file or on a read error.
int32_t Scan_User_Records(int32_t pos, User_Record_Visitor visit, void *context);

// Byte position of the first record whose name contains fc (ASCII letters
// folded), with that record in My_Users; -1 when none matches.
int32_t Fild_User_atall(const char *fc);
// Folds the ASCII letters a to z to A to Z in place; other bytes unchanged.
void Fold_Ascii(char *text);

// The first record whose name is name byte for byte (converted, as the
// door compares a record with the operator's name): its byte position, or
// -1.  The whole file is read: *same_named gets how many records hold the
// name (two or more: it does not say which user), *alike how many hold it
// only with ASCII letters folded, the first of them into alike_name (36
// bytes; null: not kept).
int32_t Find_User_Named(const char *name, int *same_named, int *alike, char *alike_name);
