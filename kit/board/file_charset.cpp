// Reading the sysop's text files in GB2312 or UTF-8.  A file is read whole
// (up to a bound) to decide, since one byte sequence proves nothing; the
// readers then see GB2312 lines as before, from a temporary stream.
#include "kit/board/file_charset.h"

#include "kit/board/read_open.h"
#include "kit/line/charset.h"
#include "kit/odkit.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

bool dropfile_read_utf8;
bool dropfile_read_bom;

namespace {

// A file larger than this is read as it stands, without a conversion.
constexpr size_t CONVERT_MAX = 4u << 20;
const char BOM[] = "\xEF\xBB\xBF";
constexpr size_t BOM_LEN = UTF8_BOM_LENGTH;

FileCharset setting = FILE_CHARSET_AUTO;

bool has_bom(const char *data, size_t length)
{
    return length >= BOM_LEN && memcmp(data, BOM, BOM_LEN) == 0;
}

// Length of the valid UTF-8 sequence at s (at most n bytes), 0 when it is
// not one (overlong forms, surrogates and values past U+10FFFF included).
size_t utf8_sequence(const unsigned char *s, size_t n)
{
    const unsigned char b = s[0];
    size_t len;
    uint32_t cp;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1Fu; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0Fu; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07u; }
    else return 0;
    if (n < len) return 0;
    for (size_t i = 1; i < len; i++) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3Fu);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return len;
}

bool valid_utf8_with_high_bytes(const char *data, size_t length)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(data);
    bool high = false;
    for (size_t i = 0; i < length;) {
        const size_t n = utf8_sequence(s + i, length - i);
        if (n == 0) return false;
        if (n > 1) high = true;
        i += n;
    }
    return high;
}

// True when every byte of 0x80 and above pairs with the next into a GB2312
// character.  Hundreds of GB2312 characters are also valid two-byte UTF-8
// (C2BD, C2AC, ...), so such a text is GB2312 unless a mark says otherwise.
bool valid_gb2312(const char *data, size_t length)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(data);
    for (size_t i = 0; i < length; i++) {
        if (s[i] < 0x80) continue;
        char utf8[8];
        if (i + 1 >= length || charset_gb_to_utf8(s[i], s[i + 1], utf8, nullptr) == 0) return false;
        i++;
    }
    return true;
}

// Files that auto took as UTF-8 before the log was open; written to it by
// file_charset_log_notes.
constexpr int NOTES_MAX = 8;
constexpr size_t NOTE_SIZE = 320;
char notes[NOTES_MAX][NOTE_SIZE];
int note_count;

}  // namespace

// Writes note to the log, or holds it until the log is open.
static void log_or_hold(const char *note)
{
    if (od_log_write(note)) return;
    if (note_count < NOTES_MAX) snprintf(notes[note_count++], NOTE_SIZE, "%s", note);
}

void file_charset_note_utf8(const char *name)
{
    if (!name) return;
    char note[NOTE_SIZE];
    snprintf(note, sizeof note, "%s read as UTF-8 (FileCharset auto)", name);
    log_or_hold(note);
}

void file_charset_note_both(const char *name)
{
    if (!name) return;
    char note[NOTE_SIZE];
    snprintf(note, sizeof note,
             "%s reads both as GB2312 and as UTF-8: read as GB2312 (add a byte-order mark, or set FileCharset)",
             name);
    log_or_hold(note);
}

namespace {

// The value of the last "FileCharset" line of a configuration text, or
// FILE_CHARSET_AUTO when there is none.
FileCharset config_own_setting(const char *data, size_t length)
{
    static const char KEYWORD[] = "FileCharset";
    const size_t kw = sizeof KEYWORD - 1;
    FileCharset found = FILE_CHARSET_AUTO;
    for (size_t at = 0; at < length;) {
        size_t end = at;
        while (end < length && data[end] != '\n') end++;
        size_t p = at;
        while (p < end && (data[p] == ' ' || data[p] == '\t')) p++;
        if (end - p > kw && strncasecmp(data + p, KEYWORD, kw) == 0 &&
            (data[p + kw] == ' ' || data[p + kw] == '\t')) {
            p += kw;
            while (p < end && (data[p] == ' ' || data[p] == '\t')) p++;
            size_t q = p;
            while (q < end && data[q] != ' ' && data[q] != '\t' && data[q] != '\r') q++;
            const std::string value(data + p, q - p);
            FileCharset v;
            if (file_charset_parse(value.c_str(), &v)) found = v;
        }
        at = end + 1;
    }
    return found;
}

bool read_whole(FILE *f, std::string &out)
{
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        out.append(chunk, n);
        if (out.size() > CONVERT_MAX) return false;
    }
    return !ferror(f);
}

}  // namespace

bool file_charset_has_bom(const char *data, size_t length)
{
    return has_bom(data, length);
}

size_t file_charset_utf8_length(const unsigned char *s, size_t n)
{
    return utf8_sequence(s, n);
}

bool file_charset_parse(const char *name, FileCharset *out)
{
    if (!name) return false;
    if (strcasecmp(name, "auto") == 0) *out = FILE_CHARSET_AUTO;
    else if (strcasecmp(name, "GB2312") == 0) *out = FILE_CHARSET_GB2312;
    else if (strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0) *out = FILE_CHARSET_UTF8;
    else return false;
    return true;
}

void file_charset_set(FileCharset charset) { setting = charset; }
FileCharset file_charset_setting(void) { return setting; }

FileReading file_charset_reading(const char *data, size_t length, FileCharset forced)
{
    if (forced == FILE_CHARSET_UTF8) return FILE_READS_UTF8;
    if (forced == FILE_CHARSET_GB2312) return FILE_READS_GB2312;
    if (has_bom(data, length)) return FILE_READS_UTF8;
    if (!valid_utf8_with_high_bytes(data, length)) return FILE_READS_GB2312;
    return valid_gb2312(data, length) ? FILE_READS_BOTH : FILE_READS_UTF8;
}

bool file_charset_is_utf8(const char *data, size_t length, FileCharset forced)
{
    return file_charset_reading(data, length, forced) == FILE_READS_UTF8;
}

std::string file_charset_utf8_to_gb(const char *data, size_t length)
{
    std::string out;
    out.reserve(length);
    size_t i = has_bom(data, length) ? BOM_LEN : 0;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(data);
    while (i < length) {
        size_t n = utf8_sequence(s + i, length - i);
        if (n == 1) {
            out.push_back(data[i]);
        } else if (n == 0) {
            out.push_back('?');   // a stray byte of a file forced to UTF-8
            n = 1;
        } else {
            unsigned char gb[2];
            if (charset_utf8_to_gb(data + i, n, gb) == 2) out.append(reinterpret_cast<char *>(gb), 2);
            else out.push_back('?');
        }
        i += n;
    }
    return out;
}

std::string file_charset_gb_to_utf8(const char *data, size_t length)
{
    std::string out;
    out.reserve(length + length / 2);
    const unsigned char *s = reinterpret_cast<const unsigned char *>(data);
    for (size_t i = 0; i < length; i++) {
        if (s[i] < 0x80) {
            out.push_back(data[i]);
            continue;
        }
        char utf8[8];
        const size_t n = i + 1 < length ? charset_gb_to_utf8(s[i], s[i + 1], utf8, nullptr) : 0;
        if (n == 0) {
            out.push_back('?');
            continue;
        }
        out.append(utf8, n);
        i++;
    }
    return out;
}

/* ==== The locale's charset, for the sysop's tools ==== */

// Taken from the environment once: a tool's locale does not change while
// it runs, and its output asks for every character.
bool od_locale_is_utf8(void)
{
    static const bool utf8 = charset_from_environment() == CHARSET_UTF8;
    return utf8;
}

long od_text_from_locale(const char *text, char *out, size_t cap)
{
    return file_charset_text_to_gb(text, out, cap, od_locale_is_utf8());
}

size_t od_text_to_locale(const char *text, char *out, size_t cap)
{
    return file_charset_text_from_gb(text, out, cap, od_locale_is_utf8());
}

long file_charset_text_to_gb(const char *text, char *out, size_t cap, bool utf8)
{
    if (cap == 0) return -1;
    const size_t length = strlen(text);
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    size_t n = 0;
    for (size_t i = 0; i < length;) {
        size_t take = 1;
        unsigned char gb[2] = {s[i], 0};
        size_t width = 1;
        if (utf8 && s[i] >= 0x80) {
            take = utf8_sequence(s + i, length - i);
            if (take == 0 || charset_utf8_to_gb(text + i, take, gb) != 2) return -1;
            width = 2;
        }
        if (n + width >= cap) return -1;
        memcpy(out + n, gb, width);
        n += width;
        i += take;
    }
    out[n] = 0;
    return static_cast<long>(n);
}

size_t file_charset_text_from_gb(const char *text, char *out, size_t cap, bool utf8)
{
    if (cap == 0) return 0;
    if (!utf8) return safe_text_copy(out, cap, text);
    // Made safe first: what is left is printable ASCII and whole GB2312
    // characters.  Each run of characters is converted in one step when
    // its UTF-8 fits whole, else one character at a time, a pair that has
    // no UTF-8 form as "??".
    constexpr size_t SAFE_SIZE = 1024;   // longer texts are cut there
    char safe[SAFE_SIZE];
    const size_t length = safe_text_copy(safe, sizeof safe, text);
    size_t n = 0;
    for (size_t at = 0; at < length;) {
        if (static_cast<unsigned char>(safe[at]) < 0x80) {
            if (n + 1 >= cap) break;
            out[n++] = safe[at++];
            continue;
        }
        size_t run = 0;
        while (at + run < length && static_cast<unsigned char>(safe[at + run]) >= 0x80) run += 2;
        const size_t converted = charset_gb_run_to_utf8(safe + at, run, out + n, cap - n - 1);
        if (converted > 0) {
            n += converted;
            at += run;
            continue;
        }
        char pair[CHARSET_CELL_UTF8_MAX];
        size_t shown = charset_gb_to_utf8(static_cast<unsigned char>(safe[at]),
                                          static_cast<unsigned char>(safe[at + 1]), pair, nullptr);
        if (shown == 0) {
            memcpy(pair, "??", 2);
            shown = 2;
        }
        if (n + shown >= cap) break;
        memcpy(out + n, pair, shown);
        n += shown;
        at += 2;
    }
    out[n] = 0;
    return n;
}

void file_charset_log_notes(void)
{
    for (int i = 0; i < note_count; i++) od_log_write(notes[i]);
    note_count = 0;
}

namespace {

// The whole text of f (rewound after), the setting that holds for it and
// how it reads; false when it cannot be read whole.
bool read_and_judge(FILE *f, bool config_file, std::string &text, FileCharset *forced,
                    FileReading *reading)
{
    const bool whole = read_whole(f, text);
    rewind(f);
    if (!whole) return false;
    *forced = setting;
    if (config_file) {
        const FileCharset own = config_own_setting(text.data(), text.size());
        if (own != FILE_CHARSET_AUTO) *forced = own;
    }
    *reading = file_charset_reading(text.data(), text.size(), *forced);
    return true;
}

// A temporary stream holding the UTF-8 text converted to GB2312, or null
// when there is no room for it.
FILE *converted_copy(const std::string &text)
{
    const std::string gb = file_charset_utf8_to_gb(text.data(), text.size());
    FILE *converted = tmpfile();
    if (!converted) return nullptr;
    if (fwrite(gb.data(), 1, gb.size(), converted) != gb.size()) {
        fclose(converted);
        return nullptr;
    }
    rewind(converted);
    return converted;
}

}  // namespace

FILE *file_charset_open_as_gb(FILE *f, const char *name, bool config_file, bool *was_utf8, bool *had_bom)
{
    if (was_utf8) *was_utf8 = false;
    if (had_bom) *had_bom = false;
    if (!f) return nullptr;
    std::string text;
    FileCharset forced;
    FileReading reading;
    if (!read_and_judge(f, config_file, text, &forced, &reading)) return f;
    if (reading == FILE_READS_BOTH) file_charset_note_both(name);
    if (reading != FILE_READS_UTF8) return f;
    if (forced == FILE_CHARSET_AUTO) file_charset_note_utf8(name);
    FILE *converted = converted_copy(text);
    if (!converted) return f;   // no room for the copy: read it as it stands
    fclose(f);
    if (was_utf8) *was_utf8 = true;
    if (had_bom) *had_bom = has_bom(text.data(), text.size());
    return converted;
}

FILE *od_fopen_text(const char *path)
{
    return path ? file_charset_open_as_gb(read_open_regular(path), path, false) : nullptr;
}
