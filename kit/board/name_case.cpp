// Name case: see name_case.h.  Works on ASCII letters only, so that the two
// bytes of a GB2312 character are never touched.
#include "kit/board/name_case.h"

static bool starts_word_after(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == '-' || c == '.';
}

void name_case(char *text)
{
    if (!text) return;
    bool word_start = true;
    for (char *p = text; *p; p++) {
        char c = *p;
        if (word_start) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        } else {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        *p = c;
        word_start = starts_word_after(c);
    }
}
