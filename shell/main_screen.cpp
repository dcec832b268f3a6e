// The fixed parts of the main screen, drawn once at start-up, and the
// clearing of the side panel that follows every action.
#include "shell/main_screen.h"

#include "kit/odkit.h"
#include "users/page_table.h"

const char Banner_Text[] =
    " ==== Tessvoln(2)  Quorvane  ==== ( v 1.1  版 ) ==== Tessvoln(2)  Quorvane  ==== ";
const char Column_Header_Text[] = "[NO][   用 户 IＤ   ][上站数][信量][上传量][信用点][级别]";
const char Menu_Line_Text[] = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
// Row 2 behind the column header, where the fixed layout leaves room.
const char History_Key_Text[] = "[H]级别记录";
const char Credit_Top_Text[] = "┌────────┐";
const char Credit_Text[] = "程序设计：Toriva";
const char Contact_Phone_Text[] = "+86-10-62530817";
const char Credit_Bottom_Text[] = "└────────┘";
static const char Credit_Edge[] = "│";

// Widths in bytes, which are screen columns.
static_assert(sizeof Banner_Text - 1 == 81);
static_assert(sizeof Column_Header_Text - 1 == 57);
static_assert(sizeof Menu_Line_Text - 1 == 57);
static_assert(sizeof History_Key_Text - 1 == 11);
static_assert(sizeof Credit_Top_Text - 1 == 20 && sizeof Credit_Bottom_Text - 1 == 20);
static_assert(sizeof Credit_Edge - 1 + sizeof Credit_Text - 1 + sizeof Credit_Edge - 1 == 20);
static_assert(sizeof Contact_Phone_Text - 1 == 15);

constexpr int SIDE_PANEL_FIRST_ROW = 5;
constexpr int SIDE_PANEL_LAST_ROW = 17;
constexpr int CREDIT_BOX_ROW = 18;

// Sends text one byte per kit call, as the credit box lines are drawn.
static void put_bytes(const char *text)
{
    for (; *text; text++) od_putch(*text);
}

void Draw_Main_Screen(void)
{
    od_clr_scr();
    od_set_color(14, 1);
    od_set_cursor(1, 1);
    od_disp_str(Banner_Text);
    od_set_cursor(3, Disp_Col2);
    char name[sizeof od_control.user_name];   // from the board's drop file
    safe_text_copy(name, sizeof name, od_control.user_name);
    od_printf("执法者：%s", name);

    od_set_color(12, 0);
    od_set_cursor(CREDIT_BOX_ROW, Disp_Col2);
    od_disp_str(Credit_Top_Text);
    od_set_cursor(CREDIT_BOX_ROW + 1, Disp_Col2);
    od_disp_str(Credit_Edge);
    put_bytes(Credit_Text);
    od_disp_str(Credit_Edge);
    od_set_cursor(CREDIT_BOX_ROW + 2, Disp_Col2);
    od_disp_str("│ ");
    put_bytes(Contact_Phone_Text);
    od_disp_str(Credit_Edge);
    od_set_cursor(CREDIT_BOX_ROW + 3, Disp_Col2);
    od_disp_str(Credit_Bottom_Text);

    od_set_cursor(Disp_Row_Start - 1, Disp_Col);
    od_set_color(1, 7);
    od_disp_str(Column_Header_Text);
    od_set_color(15, 0);
}

void Draw_Menu_Line(void)
{
    od_set_color(11, 2);
    od_set_cursor(Disp_Row_End + 1, Disp_Col);
    od_disp_str(Menu_Line_Text);
    od_set_cursor(Disp_Row_Start - 1, Disp_Col2);
    od_disp_str(History_Key_Text);
}

void Clear_Side_Panel(void)
{
    constexpr char side_blank[] = "                     ";   // 21 columns, 60 to 80
    static_assert(sizeof side_blank - 1 == SIDE_PANEL_WIDTH);
    od_set_color(15, 0);
    for (int row = SIDE_PANEL_FIRST_ROW; row <= SIDE_PANEL_LAST_ROW; row++) {
        od_set_cursor(row, Disp_Col2);
        od_disp_str(side_blank);
    }
}
