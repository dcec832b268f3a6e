// The local terminal's character set and the GB2312 <-> UTF-8 conversion
// for a UTF-8 terminal.  The conversion goes through iconv; the column
// count comes from a table of the wide ranges rather than wcwidth, so that
// it does not depend on the process's locale having been set.
#include "kit/line/charset.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

namespace {

constexpr size_t CODESET_MAX = 32;

// The codeset part of a locale name ("zh_CN.UTF-8@euro" -> "UTF8"),
// upper-cased without '-' and '_'.
void codeset_of(const char *locale, char *out)
{
    size_t n = 0;
    const char *dot = std::strchr(locale, '.');
    if (dot) {
        for (const char *p = dot + 1; *p && *p != '@' && n + 1 < CODESET_MAX; ++p) {
            char c = *p;
            if (c == '-' || c == '_') continue;
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            out[n++] = c;
        }
    }
    out[n] = 0;
}

iconv_t open_converter(const char *to, const char *from, iconv_t *slot, bool *tried)
{
    if (!*tried) {
        *tried = true;
        *slot = iconv_open(to, from);
    }
    return *slot;
}

size_t convert(iconv_t cd, const char *in, size_t in_len, char *out, size_t out_cap)
{
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *src = const_cast<char *>(in);
    char *dst = out;
    size_t src_left = in_len, dst_left = out_cap;
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1) || src_left != 0)
        return 0;
    return out_cap - dst_left;
}

uint32_t decode_utf8(const unsigned char *s, size_t n)
{
    if (n == 1) return s[0];
    if (n == 2) return ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    if (n == 3) return ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    if (n == 4)
        return ((s[0] & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
    return 0;
}

// Columns a character takes on a UTF-8 terminal: East Asian wide and
// full-width ranges take two; everything else, the ambiguous-width
// characters among them (box drawing, Greek, Cyrillic, most symbols), one.
int columns_of(uint32_t cp)
{
    static const uint32_t wide[][2] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
    };
    for (const auto &r : wide)
        if (cp >= r[0] && cp <= r[1]) return 2;
    return 1;
}

// The line that continues a box character's right arm: 0 none, 1 light,
// 2 heavy, for U+250C..U+254B (the box characters that GB2312 holds,
// after the plain lines).
constexpr uint8_t kRightArm[0x254B - 0x250C + 1] = {
    1, 2, 1, 2,  0, 0, 0, 0,  1, 2, 1, 2,  0, 0, 0, 0,   // ┌┍┎┏ ┐┑┒┓ └┕┖┗ ┘┙┚┛
    1, 2, 1, 1, 1, 2, 2, 2,                              // ├┝┞┟┠┡┢┣
    0, 0, 0, 0, 0, 0, 0, 0,                              // ┤┥┦┧┨┩┪┫
    1, 1, 2, 2, 1, 1, 2, 2,                              // ┬┭┮┯┰┱┲┳
    1, 1, 2, 2, 1, 1, 2, 2,                              // ┴┵┶┷┸┹┺┻
    1, 1, 2, 2, 1, 1, 1, 1, 2, 1, 2, 2, 2, 1, 2, 2,      // ┼┽┾┿╀╁╂╃╄╅╆╇╈╉╊╋
};

bool is_horizontal_line(uint32_t cp)
{
    switch (cp) {
    case 0x2500: case 0x2501: case 0x2504: case 0x2505: case 0x2508: case 0x2509:
    case 0x254C: case 0x254D: case 0x2550:
        return true;
    default:
        return false;
    }
}

// ─ and ━ in UTF-8.
const char kLightLine[] = "\xe2\x94\x80";
const char kHeavyLine[] = "\xe2\x94\x81";

}  // namespace

TerminalCharset charset_from_environment(void)
{
    const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *name : names) {
        const char *value = std::getenv(name);
        if (!value || !*value) continue;
        char codeset[CODESET_MAX];
        codeset_of(value, codeset);
        return std::strcmp(codeset, "UTF8") == 0 ? CHARSET_UTF8 : CHARSET_PASS;
    }
    return CHARSET_PASS;
}

// The converter from GB2312 to UTF-8, opened on first use.
iconv_t gb_to_utf8(void)
{
    static iconv_t cd;
    static bool tried;
    return open_converter("UTF-8", "GB2312", &cd, &tried);
}

size_t charset_gb_to_utf8(unsigned char lead, unsigned char trail, char *out, int *columns)
{
    // Only the two-byte GB2312 area: iconv's GB2312 would also take ASCII.
    if (!charset_is_gb_lead(lead) || !charset_is_gb_trail(trail)) return 0;
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    size_t n = convert(gb_to_utf8(), in, 2, out, 8);
    if (n == 0) return 0;
    if (columns) *columns = columns_of(decode_utf8(reinterpret_cast<unsigned char *>(out), n));
    return n;
}

size_t charset_gb_run_to_utf8(const char *gb, size_t length, char *out, size_t cap)
{
    for (size_t i = 0; i < length; i += 2) {
        const unsigned char lead = static_cast<unsigned char>(gb[i]);
        if (i + 1 >= length || !charset_is_gb_lead(lead) ||
            !charset_is_gb_trail(static_cast<unsigned char>(gb[i + 1])))
            return 0;
    }
    return convert(gb_to_utf8(), gb, length, out, cap);
}

size_t charset_utf8_to_gb(const char *utf8, size_t length, unsigned char out[2])
{
    static iconv_t cd;
    static bool tried;
    char gb[8];
    size_t n = convert(open_converter("GB2312", "UTF-8", &cd, &tried), utf8, length, gb, sizeof gb);
    if (n != 2) return 0;
    out[0] = static_cast<unsigned char>(gb[0]);
    out[1] = static_cast<unsigned char>(gb[1]);
    return 2;
}

size_t charset_gb_cell_utf8(unsigned char lead, unsigned char trail, char *out)
{
    int columns = 0;
    size_t n = charset_gb_to_utf8(lead, trail, out, &columns);
    if (n == 0 || columns == 2) return n;
    const uint32_t cp = decode_utf8(reinterpret_cast<unsigned char *>(out), n);
    if (is_horizontal_line(cp)) {
        std::memcpy(out + n, out, n);   // n is at most 3 for these
        return 2 * n;
    }
    if (cp >= 0x250C && cp <= 0x254B && kRightArm[cp - 0x250C] != 0) {
        const char *line = kRightArm[cp - 0x250C] == 2 ? kHeavyLine : kLightLine;
        std::memcpy(out + n, line, 3);
        return n + 3;
    }
    out[n] = ' ';
    return n + 1;
}
