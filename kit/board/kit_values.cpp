// The keywords' value rules and the settings they leave (see kit_values.h).
#include "kit/board/kit_values.h"

#include "kit/board/number_text.h"

#include <cstring>

// Reads numbers and yes/no answers out of keyword text, and holds the shared settings record,
// which starts zeroed.
KitSettings kit_settings;

void kit_copy(char *dest, size_t size, const char *src)
{
    // With size 0, size - 1 would wrap to a huge bound.
    if (size == 0) return;
    size_t n = strnlen(src, size - 1);
    memmove(dest, src, n);
    dest[n] = '\0';
}

uint32_t kit_value_number(const char *text)
{
    while (*text && !(*text >= '0' && *text <= '9')) text++;
    return clamp_to<uint32_t>(number_digits(&text));
}

static bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Letters A to F end the skipping too, so "Base 3F8" is read from its B.
bool kit_value_hex(const char *text, uint16_t *result)
{
    while (*text && !is_hex_digit(*text)) text++;
    if (*text == '\0') return false;
    *result = clamp_to<uint16_t>(number_hex_digits(&text));
    return true;
}

bool kit_value_yes(const char *text)
{
    while (*text == ' ' || *text == '\t') text++;
    // strchr also matches the terminating NUL, so without the first test an empty value would mean
    // yes.
    return *text != '\0' && strchr("1GgTtYy", *text) != nullptr;
}

const char *kit_config_start_dir(void)
{
    // start_dir stays filled after a failed chdir, so only the flag tells.
    return kit_settings.start_dir_saved ? kit_settings.start_dir : nullptr;
}
