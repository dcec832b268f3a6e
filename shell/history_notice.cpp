// The whole notice in the history window; see history_notice.h.  Every text
// comes from the notice base, which other programs write, so each is
// filtered before it is drawn: only printable ASCII and whole GB2312
// characters reach the screens.
#include "shell/history_notice.h"

#include "kit/odkit.h"
#include "notice/notice_text.h"
#include "users/gb_text.h"
#include "users/page_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

constexpr size_t LINE_SIZE = 256;
constexpr size_t FIELD_SIZE = 2 * HISTORY_NAME_SIZE;

static const char Title_Text[] = "级别记录: ";
static const char Date_Label[] = "日    期: ";
static const char User_Label[] = "用    户: ";
static const char Operator_Label[] = "执 法 者: ";
static const char Levels_Label[] = "级别变动: ";
static const char Reason_Label[] = "的理由: ";
static const char Back_Text[] = "[ESC]返回";

void Draw_Window_Line(int row, const char *text)
{
    od_set_cursor(row, Disp_Col);
    size_t length = Cut_Gb_Text(text, HISTORY_WINDOW_WIDTH);
    od_printf("%-*.*s", HISTORY_WINDOW_WIDTH, (int)length, text);
}

void Draw_Window_Title(const char *name, const char *right)
{
    char line[LINE_SIZE];
    const int room = HISTORY_WINDOW_WIDTH - (int)strlen(right) - (int)(sizeof Title_Text - 1);
    snprintf(line, sizeof line, "%s%-*.*s%s", Title_Text, room, (int)Cut_Gb_Text(name, (size_t)room),
             name, right);
    od_set_color(14, 0);
    Draw_Window_Line(Disp_Row_Start, line);
}

// Draws label and text from row on: the text runs on in the rows below,
// under its first character, as far as it is long (cut on character
// boundaries) and the window reaches (up to last).  Returns the row after.
static int draw_field(int row, int last, const char *label, const char *text)
{
    const size_t indent = strlen(label);
    const size_t room = HISTORY_WINDOW_WIDTH - indent;
    char line[LINE_SIZE];
    const char *rest = text;
    do {
        const size_t part = Cut_Gb_Text(rest, room);
        snprintf(line, sizeof line, "%-*s%.*s", (int)indent, rest == text ? label : "", (int)part,
                 rest);
        Draw_Window_Line(row++, line);
        rest += part;
        if (part == 0) break;   // nothing fits: cannot happen with room > 1
    } while (*rest && row <= last);
    return row;
}

void Draw_History_Notice(const HistoryEntry &entry, const char *user_name)
{
    const int first = Disp_Row_Start, last = Disp_Row_End;
    char text[FIELD_SIZE];

    // Title: the user, and the notice's number at the right.
    char name[HISTORY_NAME_SIZE], number[40];
    safe_text_copy(name, sizeof name, user_name);
    snprintf(number, sizeof number, "通知信号 %lld", (long long)entry.Number);
    Draw_Window_Title(name, number);

    od_set_color(14, 2);
    int row = first + 1;
    char date[HISTORY_DATE_SIZE];
    History_Date_Text(entry.DateWrite, true, date);
    row = draw_field(row, last - 1, Date_Label, date);
    row = draw_field(row, last - 1, User_Label, name);
    safe_text_copy(text, sizeof text, entry.FromWho);
    row = draw_field(row, last - 1, Operator_Label, text);
    snprintf(text, sizeof text, "%s ==> %s", entry.OldLevel, entry.NewLevel);
    row = draw_field(row, last - 1, Levels_Label, text);
    // The reason's label names the change as the notice does: lowered or
    // raised.
    const bool lowered = atol(entry.NewLevel) < atol(entry.OldLevel);
    char label[sizeof Reason_Label + 8];
    snprintf(label, sizeof label, "%s%s", Change_Word(lowered ? 1 : 0, 0), Reason_Label);
    safe_text_copy(text, sizeof text, entry.Reason);
    row = draw_field(row, last - 1, label, text);
    while (row < last) Draw_Window_Line(row++, "");
    Draw_Window_Line(last, Back_Text);
}
