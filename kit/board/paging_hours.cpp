// Paging hours: the time lists of the seven <Day>PagingHours keywords, of
// which only today's counts, and the test whether a minute lies in the range.
// Also home of the time-list reader that the custom file's time lines share.
#include "kit/board/number_text.h"
#include "kit/board/paging_hours.h"
#include "kit/board/kit_values.h"

static bool is_digit(char c) { return c >= '0' && c <= '9'; }
static bool is_separator(char c) { return c == ':' || c == '.' || c == ',' || c == ';'; }

TimeList kit_time_list(const char **text)
{
    TimeList list = {0, {0, 0, 0}};
    const char *p = *text;
    while (*p == ' ' || *p == '\t') p++;
    while (list.count < 3 && is_digit(*p)) {
        list.number[list.count++] = clamp_to<uint32_t>(number_digits(&p));
        // A separator joins this number to the next; after the third number,
        // or without a separator, the list ends here.
        if (list.count == 3 || !is_separator(*p)) break;
        p++;
    }
    *text = p;
    return list;
}

/* Minutes after midnight of a time list: hours × 60 + minutes, kept in the
 * 16 bits of the paging fields. */
static int16_t list_minutes(const TimeList &list)
{
    return clamp_to<int16_t>(int64_t{list.number[0]} * 60 + list.number[1]);
}

void paging_hours_keyword(int day, const char *value)
{
    if (day != kit_settings.weekday) return;
    const char *p = value;
    TimeList start = kit_time_list(&p);
    TimeList end = kit_time_list(&p);
    kit_settings.page_start = list_minutes(start);
    kit_settings.page_end = list_minutes(end);
    kit_settings.paging_given = true;
}

bool kit_paging_allowed(int minute, int start, int end)
{
    if (start <= end) return minute >= start && minute < end;
    return minute >= start || minute < end;
}
