// Reading the text kinds of door information file: the file kept byte for
// byte for the write-back, its lines numbered (in GB2312 when the file is
// UTF-8), numbers, fields cut to their
// byte widths, name case.
#include "kit/board/dropfile_text.h"
#include "kit/board/kit_values.h"

#include "kit/board/file_charset.h"
#include "kit/board/name_case.h"
#include "kit/board/number_text.h"

#include <cstring>
#include <strings.h>

DropText drop_text;

// The DOS end-of-file mark that ends a text file where it stands.
constexpr char DOS_EOF = 0x1A;
// DOOR.SYS: the conference list whose continuation lines are left out.
constexpr int DOOR_SYS_CONFERENCE_LINE = 23;

// The line of raw from at, length bytes, as a C string at text_at in text:
// the same bytes, or their GB2312 form when the file is UTF-8 (never longer,
// so text has room).  Returns where the next line's text goes.
static size_t copy_line_text(size_t at, size_t length, size_t text_at)
{
    DropText &t = drop_text;
    if (dropfile_read_utf8) {
        const std::string gb = file_charset_utf8_to_gb(t.raw + at, length);
        length = gb.size() < length ? gb.size() : length;
        memcpy(t.text + text_at, gb.data(), length);
    } else {
        memcpy(t.text + text_at, t.raw + at, length);
    }
    t.text[text_at + length] = '\0';
    return text_at + length + 1;
}

// Numbers the lines of raw up to its end or a Ctrl-Z (after a byte-order
// mark), and gives each its text.
static void number_lines(bool door_sys)
{
    DropText &t = drop_text;
    const char *stop = static_cast<const char *>(memchr(t.raw, DOS_EOF, t.raw_length));
    size_t end = stop ? static_cast<size_t>(stop - t.raw) : t.raw_length;
    t.text[0] = '\0';

    bool continuation = false;
    size_t at = dropfile_read_bom ? UTF8_BOM_LENGTH : 0, text_at = 0;
    while (at < end && t.count < DROP_LINES_MAX) {
        const char *feed = static_cast<const char *>(memchr(t.raw + at, '\n', end - at));
        size_t line_end = feed ? static_cast<size_t>(feed - t.raw) : end;
        size_t length = line_end - at;
        if (length > 0 && t.raw[at + length - 1] == '\r') length--;
        if (!(continuation && memchr(t.raw + at, ',', length))) {
            continuation = false;
            t.line[t.count++] = DropLine{at, length, text_at};
            text_at = copy_line_text(at, length, text_at);
            if (door_sys && t.count == DOOR_SYS_CONFERENCE_LINE) continuation = true;
        }
        at = feed ? line_end + 1 : end;
    }
}

bool drop_load_lines(const char *path, bool door_sys)
{
    drop_text.count = 0;
    drop_text.raw_length = 0;
    drop_text.whole = false;
    dropfile_read_utf8 = dropfile_read_bom = false;
    FILE *fp = drop_open_read(path, &drop_text.identity);
    if (!fp) return false;
    drop_text.raw_length = fread(drop_text.raw, 1, sizeof drop_text.raw, fp);
    // A file larger than the buffer is read for its values, but cannot be
    // written back without losing its tail.
    drop_text.whole = !ferror(fp) && getc(fp) == EOF;
    fclose(fp);
    // raw keeps the file's own bytes, so the lines the door does not change
    // go back exactly as they were in either charset.
    const FileReading reading =
        file_charset_reading(drop_text.raw, drop_text.raw_length, file_charset_setting());
    dropfile_read_utf8 = reading == FILE_READS_UTF8;
    dropfile_read_bom = dropfile_read_utf8 && file_charset_has_bom(drop_text.raw, drop_text.raw_length);
    if (dropfile_read_utf8 && file_charset_setting() == FILE_CHARSET_AUTO) file_charset_note_utf8(path);
    if (reading == FILE_READS_BOTH) file_charset_note_both(path);
    number_lines(door_sys);
    return true;
}

const char *drop_line(int n)
{
    if (n < 1 || n > drop_text.count) return "";
    return drop_text.text + drop_text.line[n - 1].text_start;
}

int64_t drop_number(const char *text)
{
    return number_decimal(text);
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
    return clamp_to<int16_t>(drop_number(text + 3));
}
