// Output of zevozivu-admin in the locale's charset; see admin_print.h.
#include "admin/admin_print.h"

#include "admin/admin.h"
#include "kit/odkit.h"

#include <cstdio>
#include <cstring>

static const char Program[] = "zevozivu-admin";
// A GB2312 character becomes at most three bytes of UTF-8.
constexpr size_t SHOWN_SIZE = 3 * ADMIN_LINE_SIZE / 2 + 4;

void Admin_Print_Line(const char *text)
{
    char shown[SHOWN_SIZE];
    od_text_to_locale(text, shown, sizeof shown);
    fputs(shown, stdout);
    fputc('\n', stdout);
}

void Admin_Print_Fields(const char *const *fields, int count)
{
    char shown[SHOWN_SIZE];
    for (int i = 0; i < count; i++) {
        od_text_to_locale(fields[i], shown, sizeof shown);
        if (i > 0) fputc('\t', stdout);
        fputs(shown, stdout);
    }
    fputc('\n', stdout);
}

void Admin_Say(const char *text)
{
    char shown[SHOWN_SIZE];
    od_text_to_locale(text, shown, sizeof shown);
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", Program, shown);
}

int Admin_Refuse(const char *text)
{
    Admin_Say(text);
    return ADMIN_REFUSED;
}

int Admin_Text_Argument(const char *what, const char *typed, char *out, size_t cap)
{
    if (od_text_from_locale(typed, out, cap) >= 0) return 1;
    out[0] = 0;
    char line[ADMIN_LINE_SIZE], wide[ADMIN_LINE_SIZE / 4];
    // What cannot be converted is not echoed: it is no GB2312 to show.
    if (od_text_from_locale(typed, wide, sizeof wide) < 0)
        snprintf(line, sizeof line, "%s: a character with no GB2312 form, or too long", what);
    else
        snprintf(line, sizeof line, "%s \"%s\": longer than %zu bytes in GB2312", what, wide,
                 cap - 1);
    Admin_Say(line);
    return 0;
}
