// Cutting GB2312 text on a character boundary.
#include "users/gb_text.h"

size_t Cut_Gb_Text(const char *text, size_t max)
{
    size_t at = 0;
    while (text[at]) {
        size_t width = ((unsigned char)text[at] >= 0x80 && text[at + 1]) ? 2 : 1;
        if (at + width > max) break;
        at += width;
    }
    return at;
}
