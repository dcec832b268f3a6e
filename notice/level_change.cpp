// The level change flow: protected-user test, user data box, new level,
// then for another user's record the reason; the writing steps (notice and
// write-back, level_commit.h) run as one unit that no forced end of the call
// cuts apart.  Calls go one way: this prompt flow calls the commit, the
// commit calls the write (level_write.h).  A level is never changed without
// its notice: when the notice cannot be written or posted the flow shows so
// and leaves the record as it is.
#include "notice/level_change.h"

#include "kit/odkit.h"
#include "notice/door_dir.h"
#include "notice/level_audit.h"
#include "notice/level_commit.h"
#include "notice/level_write.h"
#include "notice/notice_base.h"
#include "notice/notice_text.h"
#include "users/gb_text.h"
#include "users/noedit.h"
#include "users/noedit_open.h"
#include "users/page_table.h"
#include "users/users_bbs.h"

#include <cstdio>
#include <cstring>

constexpr uint32_t PAUSE_MS = 2000;
constexpr uint8_t EDIT_DONE_ATTR = 27;     // light cyan on blue
constexpr uint8_t EDIT_ACTIVE_ATTR = 26;   // light green on blue
constexpr char EDIT_BLANK = (char)176;
constexpr uint16_t EDIT_FLAGS = EDIT_FLAG_EDIT_STRING | EDIT_FLAG_ALLOW_CANCEL;
constexpr int RESULT_ROW = 22;
constexpr int LEVEL_MIN = 1, LEVEL_MAX = 255;
constexpr size_t LEVEL_TEXT_SIZE = 11;
constexpr size_t REASON_TEXT_SIZE = 60;

// Row 22, column 55: a change refused because NOEDIT.TXT is there but
// could not be read (the start-up note says which file and why).
static const char List_Unreadable_Text[] = "===> 名单不能读, 级别未改";

static const char Level_Field[] = "999999";
static const char Reason_Field[] = "???????????????????????????????????";
static_assert(sizeof Reason_Field - 1 == REASON_MAX);
static_assert(REASON_MAX < REASON_TEXT_SIZE);

/* ==== Screen steps ==== */

// Shows label and name from column 60 of row: the side panel ends at column
// 80, so a name longer than fits behind its label runs on in the next row
// (cut on a character boundary) and the whole name shows.  Returns the last
// row used.
static int show_panel_name(int row, const char *label, const char *name)
{
    const size_t label_length = strlen(label);
    const size_t first = Cut_Gb_Text(name, SIDE_PANEL_WIDTH - label_length);
    od_set_cursor(row, Disp_Col2);
    od_printf("%s%.*s", label, (int)first, name);
    if (name[first]) {
        od_set_cursor(++row, Disp_Col2);
        od_printf("%.*s", (int)Cut_Gb_Text(name + first, SIDE_PANEL_WIDTH), name + first);
    }
    return row;
}

void Show_User_Record(void)
{
    od_set_color(14, 7);
    od_set_cursor(7, Disp_Col2);
    od_disp_str("┌──────┐");
    od_set_cursor(8, Disp_Col2);
    od_disp_str("│用 户  资 料│");
    od_set_cursor(9, Disp_Col2);
    od_disp_str("└──────┘");
    od_set_color(15, 0);
    static const char Name_Label[] = "用户名:";
    char name[sizeof My_Users.Name];   // users choose their names: no control byte is shown
    safe_text_copy(name, sizeof name, (const char *)My_Users.Name);
    const int row = show_panel_name(10, Name_Label, name);
    od_set_cursor(row + 1, Disp_Col2);
    od_printf("级  别:%u", (unsigned)My_Users.Security);
    od_set_cursor(row + 2, Disp_Col2);
    od_printf("信用点:%ld", (long)My_Users.Credit);
}

int32_t Level_From_Text(const char *text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) text++;
    if (*text == 0) return 0;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    if (*text < '0' || *text > '9') return LEVEL_NOT_WHOLE;
    // Held at a bound far outside the levels, so long digit runs cannot
    // overflow and still read as out of range.
    constexpr int32_t CAP = 1000000000;
    int32_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        value = value >= CAP / 10 ? CAP : value * 10 + (*text - '0');
    // "12.5" is no level: cutting it to 12 would store a level that was
    // never typed.
    if (*text) return LEVEL_NOT_WHOLE;
    return negative ? -value : value;
}

static void show_out_of_range(void)
{
    od_set_color(14, 0);
    od_set_cursor(16, Disp_Col2);
    od_disp_str(Out_Of_Range_Text);
    od_sleep(PAUSE_MS);
}

uint8_t Enter_New_SE(void)
{
    char temp_s[LEVEL_TEXT_SIZE];
    temp_s[0] = 0;
    od_set_cursor(14, Disp_Col2);
    od_disp_str("新的级别数");
    uint16_t result = od_edit_str(temp_s, Level_Field, 15, 62, EDIT_DONE_ATTR, EDIT_ACTIVE_ATTR,
                                  EDIT_BLANK, EDIT_FLAGS);
    if (result != EDIT_RETURN_ACCEPT) return 0;
    int32_t level = Level_From_Text(temp_s);
    if (level == 0) return 0;
    if (level < LEVEL_MIN || level > LEVEL_MAX) {
        Audit_Out_Of_Range((const char *)My_Users.Name, temp_s);
        show_out_of_range();
        return 0;
    }
    return (uint8_t)level;
}

static void show_protected(int row)
{
    od_set_color(14, 0);
    row = show_panel_name(row, "", (const char *)My_Users.Name);
    od_set_cursor(row + 1, Disp_Col2);
    od_disp_str("< 不 能 修 改 >");
    od_sleep(PAUSE_MS);
}

/* ==== The flow ==== */

// A change refused before the level is asked: text on row 22, for two
// seconds.
static void show_refusal(const char *text)
{
    od_set_attrib(EDIT_DONE_ATTR);
    Show_Result_Alone(text);
    od_sleep(PAUSE_MS);
}

// Asks the reason for a notice at row 22 into reason (REASON_TEXT_SIZE
// bytes).  The prompt blanks the whole row, so nothing of an earlier result
// stays behind it.  ESC leaves the reason empty; the flow goes on.
static void ask_reason(char *reason)
{
    od_set_cursor(RESULT_ROW, 2);
    od_printf("留言:%74s", "");
    reason[0] = 0;
    od_edit_str(reason, Reason_Field, RESULT_ROW, 10, EDIT_DONE_ATTR, EDIT_ACTIVE_ATTR,
                EDIT_BLANK, EDIT_FLAGS);
}

void Change_User_Level(bool from_search, int32_t offset)
{
    // A list that could not be read may name anyone, the operator too:
    // nobody's level is changed, and the sysop is told before he types one.
    if (No_Edit_All) {
        char why[NOEDIT_PATH_SIZE + OD_LIST_WHY_SIZE + 4];
        snprintf(why, sizeof why, "%s: %s", No_Edit_List.path, No_Edit_List.why);
        Audit_List_Unreadable((const char *)My_Users.Name, why);
        show_refusal(List_Unreadable_Text);
        return;
    }
    if (Find_NO_Edit((const char *)My_Users.Name)) {
        Audit_Protected((const char *)My_Users.Name);
        show_protected(from_search ? 8 : 5);
        return;
    }
    // Exact bytes: a name that differs only in letter case is another user.
    bool own = strncmp((const char *)My_Users.Name, od_control.user_name,
                       sizeof od_control.user_name) == 0;
    // Another user's change needs its notice: with a base that cannot take
    // one, or a door directory that cannot take the notice's files, the
    // sysop is told before he types a level and a reason.
    char why[JAM_CHECK_TEXT_SIZE];
    if (!own && !Notice_Base_Usable(why)) {
        Audit_Base_Unusable((const char *)My_Users.Name, why);
        show_refusal(Base_Unusable_Text);
        return;
    }
    char dir_why[DOOR_DIR_TEXT_SIZE];
    if (!own && !Door_Dir_Writable(dir_why)) {
        Audit_Dir_Unwritable((const char *)My_Users.Name, dir_why);
        show_refusal(Dir_Unwritable_Text);
        return;
    }
    Show_User_Record();
    New_SE = Enter_New_SE();
    if (New_SE == 0) return;

    char temp_s[REASON_TEXT_SIZE];
    temp_s[0] = 0;
    if (!own) ask_reason(temp_s);

    int32_t pos = from_search ? offset : Selected_User_Pos();
    od_hold_forced_ends();
    int written = Commit_Level_Change(pos, temp_s);
    od_release_forced_ends();
    if (written) Redraw_User_Row(pos);
    else od_sleep(PAUSE_MS);
}
