// Outside text (names from the user file and the drop file, typed reasons,
// lines of the board's files) made safe to show on a terminal or write into
// a notice or the log: only printable ASCII and whole GB2312 characters go
// through.  Every other byte (C0 controls, DEL, 0x80 to 0xA0 with the
// 8-bit CSI 0x9B among them, a byte that is no part of a whole GB2312
// character) becomes '?', one for one, so the text keeps its width.
#pragma once

#include <cstddef>

constexpr char SAFE_TEXT_STAND_IN = '?';

// Bytes of the whole character that starts at text: 1 for printable ASCII,
// 2 for a GB2312 character, 0 when the byte there starts neither (or is the
// terminating NUL).
size_t safe_text_char(const char *text);
// Copies text into out (cap bytes, cap > 0) with the unsafe bytes replaced,
// cut where out ends without splitting a character; returns the length.
size_t safe_text_copy(char *out, size_t cap, const char *text);
// Replaces the unsafe bytes of text where it stands.
void safe_text_in_place(char *text);
