// Numbers read from text without overflow; see number_text.h.
#include "kit/board/number_text.h"

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

static int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Also the result for the terminating NUL, so a digit run cannot read past the end of the
    // text.
    return -1;
}

// The blanks the C library's conversions pass over.
static bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int64_t number_digits(const char **text)
{
    int64_t value = 0;
    const char *p = *text;
    for (; is_digit(*p); p++) {
        value = value * 10 + (*p - '0');
        // Cutting at each step keeps the next product small: at most 4294967295 * 10 + 9, far
        // inside 64 bits. Once at the limit, further digits leave it there but are still consumed.
        if (value > NUMBER_TEXT_LIMIT) value = NUMBER_TEXT_LIMIT;
    }
    *text = p;
    return value;
}

int64_t number_hex_digits(const char **text)
{
    int64_t value = 0;
    const char *p = *text;
    for (int d; (d = hex_value(*p)) >= 0; p++) {
        value = value * 16 + d;
        if (value > NUMBER_TEXT_LIMIT) value = NUMBER_TEXT_LIMIT;
    }
    *text = p;
    return value;
}

// Leading white space and a sign; true for a minus.
static bool skip_space_and_sign(const char **text)
{
    const char *p = *text;
    while (is_space(*p)) p++;
    bool negative = *p == '-';
    // One sign only: in "--5" the second minus stays, so the digit run is empty and the result is
    // 0.
    if (*p == '-' || *p == '+') p++;
    *text = p;
    return negative;
}

int64_t number_decimal(const char *text)
{
    bool negative = skip_space_and_sign(&text);
    int64_t value = number_digits(&text);
    return negative ? -value : value;
}

int64_t number_hexadecimal(const char *text)
{
    bool negative = skip_space_and_sign(&text);
    // The prefix is skipped only when a hex digit follows: "0x1F" gives 31, while "0xZ" stops
    // after its 0.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && hex_value(text[2]) >= 0) text += 2;
    int64_t value = number_hex_digits(&text);
    return negative ? 0 : value;
}
