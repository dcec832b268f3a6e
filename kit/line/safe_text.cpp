// Outside text made safe to show and to write; see safe_text.h.
#include "kit/line/safe_text.h"

#include "kit/line/charset.h"

// Both rewriting loops advance by the width this scan returns, taking 0 as one byte to replace, so
// they test for the terminating NUL before each call.
size_t safe_text_char(const char *text)
{
    const unsigned char b = static_cast<unsigned char>(text[0]);
    if (b >= 0x20 && b < 0x7F) return 1;
    if (charset_is_gb_lead(b) && charset_is_gb_trail(static_cast<unsigned char>(text[1]))) return 2;
    return 0;
}

size_t safe_text_copy(char *out, size_t cap, const char *text)
{
    size_t n = 0;
    while (*text) {
        const size_t width = safe_text_char(text);
        const size_t take = width ? width : 1;
        // Keeps a byte for the NUL: with cap 4 and n 2, a two-byte character is left out whole,
        // while a single byte still fits.
        if (n + take >= cap) break;
        for (size_t i = 0; i < take; i++) out[n + i] = width ? text[i] : SAFE_TEXT_STAND_IN;
        n += take;
        text += take;
    }
    out[n] = 0;
    return n;
}

void safe_text_in_place(char *text)
{
    while (*text) {
        const size_t width = safe_text_char(text);
        // Steps one byte only, so what follows a lone lead byte is judged afresh.
        if (width == 0) *text++ = SAFE_TEXT_STAND_IN;
        else text += width;
    }
}
