// The local terminal's character set, taken from the locale (LC_ALL,
// LC_CTYPE, LANG), and conversion between GB2312 and UTF-8 for a UTF-8
// terminal.
#pragma once

#include <cstddef>

enum TerminalCharset {
    CHARSET_PASS = 0,   // GB2312, GBK, GB18030, or no locale: bytes unchanged
    CHARSET_UTF8 = 1,   // GB2312 pairs converted to UTF-8
};

// The bytes of a GB2312 character: a lead byte (rows 1 to 87) and the
// trail byte that follows it.
constexpr bool charset_is_gb_lead(unsigned char b) { return b >= 0xA1 && b <= 0xF7; }
constexpr bool charset_is_gb_trail(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

// The charset named by the environment's locale variables.
TerminalCharset charset_from_environment(void);
// Converts one GB2312 pair to UTF-8 in out (at least 8 bytes); returns the
// bytes written and in columns the columns the character takes on a UTF-8
// terminal (1 or 2).  Returns 0 when the pair is not a GB2312 character.
size_t charset_gb_to_utf8(unsigned char lead, unsigned char trail, char *out, int *columns);
// Converts a run of GB2312 pairs (length bytes) to UTF-8 in out (cap
// bytes) in one step; returns the bytes written, 0 when one of the pairs is
// no GB2312 character or out is too small.
size_t charset_gb_run_to_utf8(const char *gb, size_t length, char *out, size_t cap);
// Converts one UTF-8 sequence (length bytes) to a GB2312 pair in out;
// returns 2, or 0 when the character has no GB2312 form.
size_t charset_utf8_to_gb(const char *utf8, size_t length, unsigned char out[2]);

// Longest UTF-8 text that charset_gb_cell_utf8 writes.
constexpr size_t CHARSET_CELL_UTF8_MAX = 8;
// Writes into out (at least CHARSET_CELL_UTF8_MAX bytes) the UTF-8 text
// that shows the GB2312 pair in exactly two columns, as on the PC screen: a
// wide character as it is; a narrow one doubled when it is a horizontal
// line, followed by the line that continues its right arm when it is a box
// corner or junction (so frames stay closed), else followed by a blank.
// Returns the bytes written, 0 when the pair is not a GB2312 character.
size_t charset_gb_cell_utf8(unsigned char lead, unsigned char trail, char *out);
