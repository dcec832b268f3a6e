// The writing step of the level change flow; see level_commit.h.
#include "notice/level_commit.h"

#include "kit/odkit.h"
#include "notice/level_transaction.h"
#include "notice/level_write.h"
#include "notice/notice_settings.h"
#include "users/page_table.h"
#include "users/users_bbs.h"

#include <cstdio>
#include <cstring>

const char Notice_Failed_Text[] = "===> 通知失败, 级别未改";
const char Record_Missing_Text[] = "===> 找不到记录, 级别未改";
const char Write_Back_Failed_Text[] = "===> 写回失败, 级别未改";
const char Earlier_Change_Text[] = "===> 上次未完, 级别未改";
const char Lock_Wait_Text[] = "===> 信区忙, 请稍候...";
const char Out_Of_Range_Text[] = "< 级别只限 1 - 255 >";
static const char Own_Done_Text[] = "-OK- 不要告诉别人! －K.TR";
static const char Protected_Text[] = "< 不 能 修 改 >";

constexpr int RESULT_ROW = 22;
constexpr int RESULT_COL = 55;
constexpr int RESULT_WIDTH = 80 - RESULT_COL + 1;   // to the row's end
constexpr size_t RESULT_TEXT_SIZE = 64;

/* ==== Row 22 ==== */

// Shows text at row 22, column 55 and blanks the rest of the row, so that
// nothing of a longer earlier text stays behind it.
static void show_result(const char *text)
{
    od_set_cursor(RESULT_ROW, RESULT_COL);
    od_printf("%-*s", RESULT_WIDTH, text);
}

void Show_Result_Alone(const char *text)
{
    // The reason prompt's extent: columns 2 to 80.
    od_set_cursor(RESULT_ROW, 2);
    od_printf("%*s", 80 - 1, "");
    show_result(text);
}

static void show_lock_wait(void)
{
    show_result(Lock_Wait_Text);
    od_sleep(0);   // out on both screens before the wait begins
}

/* ==== The change ==== */

int Commit_Level_Change(int32_t pos, const char *reason)
{
    char name[sizeof My_Users.Name];
    memcpy(name, My_Users.Name, sizeof name);
    name[sizeof name - 1] = 0;
    const bool own = strncmp(name, od_control.user_name, sizeof od_control.user_name) == 0;

    Level_Settings settings;
    Door_Level_Settings(&settings);
    settings.lock_waiting = show_lock_wait;
    const Level_Request request = {pos, name, od_control.user_name, New_SE, reason};
    int32_t notice;
    if (!own) od_set_cursor(RESULT_ROW, RESULT_COL);
    const Level_Status status = Change_Level(request, settings, &notice);
    // An earlier change that this one settled first wrote its record.
    if (Level_Settled_Pos >= 0 && Level_Settled_Pos != pos) Redraw_User_Row(Level_Settled_Pos);

    char text[RESULT_TEXT_SIZE];
    switch (status) {
    case LEVEL_CHANGED:
        if (own) {
            od_control.user_security = New_SE;
            // An earlier change's reason must not stand beside this result.
            Show_Result_Alone(Own_Done_Text);
        } else {
            snprintf(text, sizeof text, "===> OK, 通知信号为%ld", (long)notice);
            show_result(text);
        }
        return 1;
    case LEVEL_RECORD_MISSING: show_result(Record_Missing_Text); break;
    case LEVEL_WRITE_BACK_FAILED: show_result(Write_Back_Failed_Text); break;
    case LEVEL_INTENT_LEFT: show_result(Earlier_Change_Text); break;
    // The flow asks neither for a protected user nor for such a level; the
    // list or the field changed under it.
    case LEVEL_PROTECTED: show_result(Protected_Text); break;
    case LEVEL_OUT_OF_RANGE: show_result(Out_Of_Range_Text); break;
    default: show_result(Notice_Failed_Text); break;
    }
    return 0;
}

/* ==== The table ==== */

void Redraw_User_Row(int32_t pos)
{
    if (pos < 0 || Cur_User_P < 0) return;
    int32_t index = pos / USERS_RECORD_SIZE;
    if (index / All_Row != Cur_User_P) return;
    int16_t row = (int16_t)(index % All_Row);
    if (!Read_User_At(pos)) return;
    Convert_User_Name();
    Format_User_Row(All_Disp[row]);
    if (row == Cur_NO) {
        Out_Hot();
        return;
    }
    // The page table draws single rows only at the selection bar: the bar
    // is moved there for the one row and back.
    int16_t bar = Cur_NO;
    Cur_NO = row;
    Out_Mon();
    Cur_NO = bar;
}
