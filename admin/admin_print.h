// What zevozivu-admin prints: its lines on standard output and its one-line
// refusals on standard error, in the locale's charset (GB2312 texts, names
// from the board's files among them, converted to UTF-8 in a UTF-8 locale;
// every byte that is not printable ASCII or part of a whole GB2312
// character shown as '?').
#pragma once

#include <cstddef>

// Size of one line the tool builds (GB2312) before it is printed.
constexpr size_t ADMIN_LINE_SIZE = 1024;

// Prints text (GB2312) and a line end on standard output.
void Admin_Print_Line(const char *text);
// Prints count fields (GB2312) separated by tabs, and a line end: a tab in
// a field (outside text) is shown as '?' like every control byte, so the
// fields stay apart.
void Admin_Print_Fields(const char *const *fields, int count);
// Prints "zevozivu-admin: <text>" on standard error.
void Admin_Say(const char *text);
// Admin_Say, and returns ADMIN_REFUSED.
int Admin_Refuse(const char *text);

// A name or text typed on the command line (locale's charset) as GB2312 in
// out (cap bytes): 1 when done; else 0, refused on standard error with
// what names it ("user name", "reason"): a character with no GB2312 form,
// or longer than cap - 1 bytes as GB2312.
int Admin_Text_Argument(const char *what, const char *typed, char *out, size_t cap);
