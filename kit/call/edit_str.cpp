// od_edit_str: a one-line input field on both screens.  Each character of
// the format is one position: '9' takes a digit, '+', '-' or '.'; every
// other format character takes any printable ASCII character.  A GB2312
// character takes two positions and is entered, moved over and erased as
// one.  The text is edited in a copy; the caller's buffer is written only
// when the text is accepted, so a cancelled edit leaves it as it was.  A key
// redraws only the positions it changed, so a character typed at the end of
// the text costs that character on the line, and the cursor stays in the
// field between keys.
#include "kit/line/charset.h"
#include "kit/odkit.h"
#include "kit/screen/cursor_rest.h"

#include <cstring>

constexpr int FIELD_MAX = 80;   // a field lies on one screen row
constexpr int SCREEN_LAST_ROW = 25;
constexpr int SCREEN_LAST_COL = 80;
constexpr char KEY_BACKSPACE = 8;
constexpr char KEY_DEL = 127;
constexpr char KEY_ENTER = 13;
constexpr char KEY_CTRL_Z = 26;
constexpr char KEY_ESC = 27;

struct EditField {
    const char *format;
    int length;                  // positions
    int row, col;
    char text[FIELD_MAX + 1];
    int used;                    // bytes (= positions) in text
    int cursor;                  // byte offset of the insertion point
    char shown[FIELD_MAX];       // what each position shows on the screens
};

/* ==== Characters of the text ==== */

static bool gb_byte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

// Bytes of the character that starts at offset i.
static int char_width(const EditField &f, int i)
{
    if (i + 1 < f.used && gb_byte((unsigned char)f.text[i]) && gb_byte((unsigned char)f.text[i + 1]))
        return 2;
    return 1;
}

// Offset of the character before offset i (walking from the start, since a
// trail byte alone cannot tell where its character begins).
static int char_before(const EditField &f, int i)
{
    int at = 0;
    int previous = 0;
    while (at < i) {
        previous = at;
        at += char_width(f, at);
    }
    return previous;
}

static bool admits(char format_char, unsigned char b, bool double_width)
{
    if (format_char == '9')
        return !double_width && ((b >= '0' && b <= '9') || b == '+' || b == '-' || b == '.');
    return b >= 32 && b != 127;
}

// Whether every character of text sits at positions whose format admits it.
static bool fits_format(const EditField &f, const char *text, int used)
{
    EditField probe = f;
    memcpy(probe.text, text, (size_t)used);
    probe.used = used;
    for (int i = 0; i < used;) {
        const int w = char_width(probe, i);
        for (int k = 0; k < w; k++)
            if (!admits(f.format[i + k], (unsigned char)text[i + k], w == 2)) return false;
        i += w;
    }
    return true;
}

/* ==== Drawing ==== */

// What an empty position shows.  A printable ASCII blank is drawn as it is.
// Any other byte cannot stand alone on the screens the kit draws: 176 (a
// shade block on a PC) pairs with its neighbour into a GB2312 character
// (two make "鞍"), and a field of odd length would end in a lone lead byte.
// Such a blank is drawn as '_': it marks every position even where colours
// do not show, and no '9' position admits it, so it cannot be mistaken for
// a typed character in a number field.
constexpr char BLANK_SHOWN = '_';

static char shown_blank(char blank)
{
    const unsigned char b = (unsigned char)blank;
    return (b >= 32 && b < 127) ? blank : BLANK_SHOWN;
}

static void place_cursor(const EditField &f)
{
    int c = f.col + f.cursor;
    if (c > SCREEN_LAST_COL) c = SCREEN_LAST_COL;
    od_set_cursor(f.row, c);
}

// The first and the last position of the character that covers position
// i of bytes (length n): a GB2312 pair covers two.
static void char_span(const char *bytes, int n, int i, int *first, int *last)
{
    int at = 0;
    for (;;) {
        const int w = at + 1 < n && gb_byte((unsigned char)bytes[at]) &&
                              gb_byte((unsigned char)bytes[at + 1])
                          ? 2
                          : 1;
        if (at + w > i) {
            *first = at;
            *last = at + w - 1;
            return;
        }
        at += w;
    }
}

// Draws the field in attr: the text, then fill for the empty positions.
// Unless whole, only the positions that show something else than before
// are drawn, widened to whole characters as they stand before and after
// (half a pair drawn alone would break the pair on the caller's terminal).
static void draw(EditField &f, uint8_t attr, char fill, bool whole)
{
    char want[FIELD_MAX];
    for (int i = 0; i < f.length; i++) want[i] = i < f.used ? f.text[i] : fill;
    int first = 0, last = f.length - 1;
    if (!whole) {
        while (first < f.length && want[first] == f.shown[first]) first++;
        if (first == f.length) return;
        while (want[last] == f.shown[last]) last--;
        int a, b, c, d;
        char_span(want, f.length, first, &a, &b);
        char_span(f.shown, f.length, first, &c, &d);
        first = a < c ? a : c;
        char_span(want, f.length, last, &a, &b);
        char_span(f.shown, f.length, last, &c, &d);
        last = b > d ? b : d;
    }
    od_set_cursor(f.row, f.col + first);
    od_set_attrib(attr);
    // Bytes go out one by one: a text byte may be a control value that a
    // string would end at.
    for (int i = first; i <= last; i++) od_putch(want[i]);
    memcpy(f.shown, want, (size_t)f.length);
}

/* ==== Editing ==== */

// Inserts the character of w bytes at the cursor when it fits the field and
// the format; returns whether it did.
static bool insert(EditField &f, const unsigned char *bytes, int w)
{
    if (f.used + w > f.length) return false;
    char candidate[FIELD_MAX + 1];
    memcpy(candidate, f.text, (size_t)f.cursor);
    memcpy(candidate + f.cursor, bytes, (size_t)w);
    memcpy(candidate + f.cursor + w, f.text + f.cursor, (size_t)(f.used - f.cursor));
    if (!fits_format(f, candidate, f.used + w)) return false;
    memcpy(f.text, candidate, (size_t)(f.used + w));
    f.used += w;
    f.text[f.used] = 0;
    f.cursor += w;
    return true;
}

static void erase_at(EditField &f, int at)
{
    const int w = char_width(f, at);
    memmove(f.text + at, f.text + at + w, (size_t)(f.used - at - w));
    f.used -= w;
    f.text[f.used] = 0;
}

static bool valid_arguments(const char *buffer, const char *format, int row, int col)
{
    if (!buffer || !format) return false;
    const size_t length = strlen(format);
    if (length == 0 || length > (size_t)FIELD_MAX) return false;
    if (row < 1 || row > SCREEN_LAST_ROW || col < 1) return false;
    return col + (int)length - 1 <= SCREEN_LAST_COL;
}

// Starting text: the buffer's contents cut to the field, never splitting a
// GB2312 character.
static void load_text(EditField &f, const char *buffer)
{
    const int n = (int)strnlen(buffer, (size_t)f.length + 1);
    int end = 0;
    while (end < n) {
        const bool pair = end + 1 < n && gb_byte((unsigned char)buffer[end]) &&
                          gb_byte((unsigned char)buffer[end + 1]);
        const int w = pair ? 2 : 1;
        if (end + w > f.length) break;
        end += w;
    }
    memcpy(f.text, buffer, (size_t)end);
    f.used = end;
    f.text[f.used] = 0;
}

// Ends the edit: the field redrawn in the normal attribute with spaces for
// the empty positions, and that attribute left in effect.
static uint16_t finish(EditField &f, uint8_t normal_colour, uint16_t result)
{
    draw(f, normal_colour, ' ', true);
    od_set_attrib(normal_colour);
    cursor_rest_release();
    return result;
}

// Applies one extended key; returns whether the text changed.
static bool extended_key(EditField &f, uint8_t code)
{
    switch (code) {
    case OD_KEY_LEFT:
        if (f.cursor > 0) f.cursor = char_before(f, f.cursor);
        return false;
    case OD_KEY_RIGHT:
        if (f.cursor < f.used) f.cursor += char_width(f, f.cursor);
        return false;
    case OD_KEY_HOME: f.cursor = 0; return false;
    case OD_KEY_END: f.cursor = f.used; return false;
    case OD_KEY_DELETE:
        if (f.cursor == f.used) return false;
        erase_at(f, f.cursor);
        return true;
    default: return false;
    }
}

// Applies one editing character (not Enter or ESC); *lead holds the first
// byte of a GB2312 character until its trail arrives.  Returns whether the
// text changed.
static bool character_key(EditField &f, unsigned char ch, int *lead)
{
    if (*lead >= 0) {
        const unsigned char pair[2] = {(unsigned char)*lead, ch};
        *lead = -1;
        if (charset_is_gb_trail(ch)) return insert(f, pair, 2);
        // A lead byte without its trail is dropped; ch stands alone.
    }
    if (ch == KEY_BACKSPACE || ch == KEY_DEL) {
        if (f.cursor == 0) return false;
        f.cursor = char_before(f, f.cursor);
        erase_at(f, f.cursor);
        return true;
    }
    if (charset_is_gb_lead(ch)) {
        *lead = ch;
        return false;
    }
    // The text keeps printable ASCII and whole GB2312 characters only: any
    // other byte typed (a control byte, 0x80 to 0xA0 with the 8-bit CSI
    // among them, a byte of no GB2312 character) is dropped.
    if (ch < 0x20 || ch >= 0x7F) return false;
    return insert(f, &ch, 1);
}

uint16_t od_edit_str(char *buffer, const char *format, int row, int col, uint8_t normal_colour,
                     uint8_t highlight_colour, char blank, uint16_t flags)
{
    if (!valid_arguments(buffer, format, row, col)) return EDIT_RETURN_ERROR;

    EditField f;
    f.format = format;
    f.length = (int)strlen(format);
    f.row = row;
    f.col = col;
    f.used = 0;
    f.text[0] = 0;
    if (flags & EDIT_FLAG_EDIT_STRING) load_text(f, buffer);
    f.cursor = f.used;

    const char fill = shown_blank(blank);
    // Between keys the cursor shows in the field, where the typing goes.
    cursor_rest_hold();
    draw(f, highlight_colour, fill, true);
    place_cursor(f);

    int lead = -1;   // first byte of a GB2312 character, waiting for its trail
    for (;;) {
        tODInputEvent ev;
        // Normal flags: a caller's Ctrl-S and Ctrl-D move the cursor here as
        // they do everywhere else in the kit.
        if (!od_get_input(&ev, OD_NO_TIMEOUT, GETIN_NORMAL)) continue;
        const int before = f.cursor;
        bool changed = false;
        if (ev.EventType == EVENT_EXTENDED_KEY) {
            lead = -1;
            changed = extended_key(f, (uint8_t)ev.chKeyPress);
        } else if (ev.chKeyPress == KEY_ENTER || ev.chKeyPress == KEY_CTRL_Z) {
            memcpy(buffer, f.text, (size_t)f.used + 1);
            return finish(f, normal_colour, EDIT_RETURN_ACCEPT);
        } else if (ev.chKeyPress == KEY_ESC) {
            lead = -1;
            if (flags & EDIT_FLAG_ALLOW_CANCEL) {
                // The buffer was never written: it still holds what it held.
                f.used = 0;
                if (flags & EDIT_FLAG_EDIT_STRING) load_text(f, buffer);
                return finish(f, normal_colour, EDIT_RETURN_CANCEL);
            }
        } else {
            changed = character_key(f, (unsigned char)ev.chKeyPress, &lead);
        }
        if (changed) draw(f, highlight_colour, fill, false);
        if (changed || f.cursor != before) place_cursor(f);
    }
}
