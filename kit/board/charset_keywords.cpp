// The two charset keywords beside the kit's 49: CallerCharset (GB2312 or
// UTF-8: the caller's terminal; the -CHARSET option wins over it) and
// FileCharset (auto, GB2312 or UTF-8: the sysop's text files).  A value
// that names no charset leaves the setting as it was.
#include "kit/board/file_charset.h"
#include "kit/screen/caller_charset.h"

#include <cstring>
#include <strings.h>

// The value's first word, without the blanks around it.
static void first_word(const char *value, char *out, size_t size)
{
    while (*value == ' ' || *value == '\t') value++;
    size_t n = 0;
    while (value[n] && value[n] != ' ' && value[n] != '\t' && value[n] != '\r' && n + 1 < size) n++;
    memcpy(out, value, n);
    out[n] = 0;
}

bool charset_keyword(const char *keyword, const char *value)
{
    const bool caller = strcasecmp(keyword, "CallerCharset") == 0;
    if (!caller && strcasecmp(keyword, "FileCharset") != 0) return false;
    char name[16];
    first_word(value ? value : "", name, sizeof name);
    if (caller) {
        TerminalCharset charset;
        if (caller_charset_parse(name, &charset)) caller_charset_set(charset, false);
    } else {
        FileCharset charset;
        if (file_charset_parse(name, &charset)) file_charset_set(charset);
    }
    return true;
}
