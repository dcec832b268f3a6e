// od_color_config: a colour description such as "bright yellow on red"
// turned into a PC text attribute.  The colour words live in
// od_control.od_color_names (filled at start-up); the built-in list stands
// in for entries the program left empty.
#include "kit/odkit.h"

#include <cctype>
#include <cstring>
#include <strings.h>

constexpr size_t COLOUR_WORD_MAX = 39;

// The eight colours, then the two alternative names, then the two modifiers.
static const char *const colour_words[12] = {
    "BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA", "YELLOW", "WHITE",
    "BROWN", "GREY", "BRIGHT", "FLASHING",
};
constexpr int WORD_BROWN = 8;
constexpr int WORD_GREY = 9;
constexpr int WORD_BRIGHT = 10;
constexpr int WORD_FLASHING = 11;

const char *const *kit_colour_words(void) { return colour_words; }

/* Index of the colour word, or -1. */
static int colour_word(const char *word)
{
    for (int i = 0; i < 12; i++) {
        const char *name = od_control.od_color_names[i] ? od_control.od_color_names[i]
                                                        : colour_words[i];
        if (strcasecmp(word, name) == 0) return i;
    }
    return -1;
}

uint8_t od_color_config(const char *text)
{
    uint8_t attribute = 0x07;
    bool have_foreground = false;
    if (!text) return attribute;

    const char *p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '\0') break;
        // One word, its first 39 characters; the rest of it is passed over.
        char word[COLOUR_WORD_MAX + 1];
        size_t n = 0;
        while (*p && *p != ' ' && *p != '\t') {
            if (n < COLOUR_WORD_MAX) word[n++] = *p;
            p++;
        }
        word[n] = '\0';

        int index = colour_word(word);
        if (index < 0) continue;
        if (index == WORD_BRIGHT) {
            attribute |= 0x08;
        } else if (index == WORD_FLASHING) {
            attribute |= 0x80;
        } else {
            int colour = index == WORD_BROWN ? 6 : index == WORD_GREY ? 7 : index;
            if (!have_foreground) {
                attribute = static_cast<uint8_t>((attribute & ~0x07) | colour);
                have_foreground = true;
            } else {
                attribute = static_cast<uint8_t>((attribute & ~0x70) | (colour << 4));
            }
        }
    }
    return attribute;
}
