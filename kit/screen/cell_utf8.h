// The UTF-8 text that shows a GB2312 pair in two columns
// (charset_gb_cell_utf8), remembered for every pair once converted: the
// conversion goes through iconv, and both UTF-8 sides (a caller, the local
// terminal) convert the same few hundred characters of the door's screens
// frame after frame.
#pragma once

#include "kit/line/charset.h"

#include <cstddef>

// As charset_gb_cell_utf8: writes into out (at least CHARSET_CELL_UTF8_MAX
// bytes) the text of the pair and returns its length, 0 when the pair is
// not a GB2312 character.
size_t cell_utf8(unsigned char lead, unsigned char trail, char *out);
