// Cutting GB2312 text to a number of bytes (= screen columns) without
// splitting a two-byte character: the table's name column and the texts of
// the side panel, which must end at column 80.
#pragma once

#include <cstddef>

// Length of the longest prefix of text that holds at most max bytes and
// does not end inside a GB2312 character (a byte >= 0x80 starts a pair).
size_t Cut_Gb_Text(const char *text, size_t max);
