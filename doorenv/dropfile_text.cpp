// Reading the text kinds of door information file: lines as read (kept for
// the write-back), numbers, fields cut to their byte widths, name case.
#include "doorenv/dropfile_internal.h"

#include "doorenv/file_charset.h"
#include "doorenv/kit_config.h"
#include "doorenv/name_case.h"

#include <cstring>
#include <strings.h>

DropText drop_text;

// The DOS end-of-file mark that ends a text file where it stands.
constexpr int DOS_EOF = 0x1A;
// DOOR.SYS: the conference list whose continuation lines are left out.
constexpr int DOOR_SYS_CONFERENCE_LINE = 23;

bool drop_load_lines(const char *path, bool door_sys)
{
    memset(&drop_text, 0, sizeof drop_text);
    FILE *fp = file_charset_open_as_gb(fopen(path, "rb"), false, &dropfile_read_utf8, &dropfile_read_bom);
    if (!fp) return false;

    char line[DROP_LINE_WIDTH + 1];
    size_t len = 0;
    bool has_comma = false, any = false, continuation = false;
    for (;;) {
        int c = getc(fp);
        bool end_of_file = c == EOF || c == DOS_EOF;
        if (end_of_file && !any) break;
        if (!end_of_file && c != '\n') {
            any = true;
            if (c == ',') has_comma = true;
            if (len < DROP_LINE_WIDTH) line[len++] = static_cast<char>(c);
            continue;
        }
        // One whole line read.
        if (len > 0 && line[len - 1] == '\r') len--;
        line[len] = 0;
        if (continuation && has_comma) {
            // another line of the conference list: left out
        } else {
            continuation = false;
            memcpy(drop_text.line[drop_text.count], line, len + 1);
            drop_text.count++;
            if (door_sys && drop_text.count == DOOR_SYS_CONFERENCE_LINE) continuation = true;
        }
        len = 0;
        has_comma = false;
        any = false;
        if (end_of_file || drop_text.count == DROP_LINES_MAX) break;
    }
    fclose(fp);
    return true;
}

const char *drop_line(int n)
{
    if (n < 1 || n > drop_text.count) return "";
    return drop_text.line[n - 1];
}

long drop_number(const char *text)
{
    while (*text == ' ' || *text == '\t') text++;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    unsigned long value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        if (value < 100000000000UL) value = value * 10 + static_cast<unsigned long>(*text - '0');
    long v = static_cast<long>(value);
    return negative ? -v : v;
}

void drop_copy(char *dst, const char *src, size_t width)
{
    kit_copy(dst, width + 1, src);
}

void drop_copy_name(char *dst, const char *src, size_t width)
{
    drop_copy(dst, src, width);
    name_case(dst);
}

int drop_com_number(const char *text)
{
    if (strncasecmp(text, "COM", 3) != 0 || text[3] < '0' || text[3] > '9') return -1;
    return static_cast<int>(drop_number(text + 3));
}
