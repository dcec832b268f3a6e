// zevozivu-admin check's one line per item ("ok", "warn" or "FAIL" with the
// item and the cause), the count of FAIL lines, and how a line names a file.
#pragma once

#include <cstddef>

enum Check_Verdict { CHECK_OK, CHECK_WARN, CHECK_FAIL };

// Size of the text of one line (GB2312), and of a current directory's path
// in one.
constexpr size_t CHECK_TEXT_SIZE = 768;
constexpr size_t CHECK_CWD_SIZE = 512;

// Prints "<verdict>  <item>: <text>" (verdict padded to four columns).
void Check_Line(Check_Verdict verdict, const char *item, const char *text);
// How many FAIL lines were printed.
int Check_Failures(void);

// path made absolute from the current directory, into out (cap bytes).
void Check_Absolute(const char *path, char *out, size_t cap);
// "owner <name> (uid <n>), mode 0644" of st's file, into out (cap bytes).
struct stat;
void Check_Owner_Mode(const struct stat &st, char *out, size_t cap);
