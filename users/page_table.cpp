// The page table: 18 rows of user text loaded from the user file a page at a
// time, drawn on rows 3 to 20, with the selection bar on row Cur_NO.
#include "users/page_table.h"

#include "kit/odkit.h"
#include "users/gb_text.h"
#include "users/users_bbs.h"

#include <cstdio>
#include <cstring>

int16_t Disp_Row_Start = 3;
int16_t Disp_Row_End = 20;
int16_t All_Row = Disp_Row_End - Disp_Row_Start + 1;
int32_t Cur_User_P = -1;
int16_t Cur_NO = 0;
int16_t Disp_Col = 1;
int16_t Disp_Col2 = 60;
char All_Disp[PAGE_ROWS][ROW_TEXT_SIZE];

const char End_Marker[] = "＜已到尾了＞";
static const char Blank_Row[] =
    "                                                       ";
static_assert(sizeof End_Marker - 1 == 12, "end marker is six GB2312 characters");
static_assert(sizeof Blank_Row - 1 == ROW_TEXT_MAX, "a blank row fills the row");
constexpr size_t NAME_COLUMN_WIDTH = 18;   // under "[   用 户 IＤ   ]"

// Whether the last Out_User_Record found a whole record.
static bool selected_exists;

/* ==== Row text ==== */

void Format_User_Row(char *row)
{
    // The name column is 18 wide: a longer name is cut there, so that every
    // number stays under its heading (the data box shows the whole name).
    // Users choose their names: control bytes in one are shown as '?'.
    char full_name[sizeof My_Users.Name];
    safe_text_copy(full_name, sizeof full_name, (const char *)My_Users.Name);
    char name[NAME_COLUMN_WIDTH + 1];
    size_t name_length = Cut_Gb_Text(full_name, NAME_COLUMN_WIDTH);
    memcpy(name, full_name, name_length);
    name[name_length] = 0;
    // Wide enough for every number at its widest.
    constexpr size_t ROW_WORK_SIZE = 128;
    char work[ROW_WORK_SIZE];
    snprintf(work, sizeof work, "%c%-18s%c%5ld %5u %7ld %7ld %5u",
             My_Users.NoCalls == 1 ? '+' : ' ', name,
             My_Users.Sex == 2 ? '*' : ' ', (long)My_Users.NoCalls,
             (unsigned)My_Users.MsgsPosted, (long)My_Users.UploadsK,
             (long)My_Users.Credit, (unsigned)My_Users.Security);
    size_t length = Cut_Gb_Text(work, ROW_TEXT_MAX);
    memcpy(row, work, length);
    row[length] = 0;
}

bool Is_End_Marker(int16_t row)
{
    return row >= 0 && row < PAGE_ROWS && strcmp(All_Disp[row], End_Marker) == 0;
}

// Reads rows from where ufp stands into All_Disp from row first on (the rows
// before it are already filled) and puts filler into every row that the file
// could not fill.
static void load_rows(int16_t first, const char *filler)
{
    int16_t row = first;
    while (row < All_Row && Read_Next_User()) {
        Format_User_Row(All_Disp[row]);
        row++;
    }
    for (; row < All_Row; row++) {
        memcpy(All_Disp[row], filler, strlen(filler) + 1);
    }
}

/* ==== Paging ==== */

int16_t Next_P(void)
{
    int32_t pos = User_Record_Pos((Cur_User_P + 1) * All_Row);
    // Trying to read the page's first record tells whether a whole record
    // stands there, without measuring the file.
    if (pos < 0 || !Read_User_At(pos)) return 0;
    Convert_User_Name();
    Format_User_Row(All_Disp[0]);
    load_rows(1, End_Marker);
    Cur_User_P++;
    Cur_NO = 0;
    return 1;
}

int16_t Pront_P(void)
{
    if (Cur_User_P <= 0) return 0;
    Cur_User_P--;
    Seek_User_File(User_Record_Pos(Cur_User_P * All_Row));
    load_rows(0, Blank_Row);
    Cur_NO = 0;
    return 1;
}

// The first page is loaded as a step back is, and the last as a step
// forward: the same rows, end markers and blank rows as paging one by one.
int16_t First_P(void)
{
    if (Cur_User_P <= 0) return 0;
    Cur_User_P = 1;
    return Pront_P();
}

int16_t Last_P(void)
{
    const int32_t records = User_File_Records();
    if (records <= 0) return 0;
    const int32_t last = (records - 1) / All_Row;
    if (last == Cur_User_P) return 0;
    const int32_t shown = Cur_User_P;
    Cur_User_P = last - 1;
    if (Next_P() == 1) return 1;
    Cur_User_P = shown;   // the file became shorter meanwhile
    return 0;
}

/* ==== Drawing ==== */

// Every line is padded to the widest row text (55 bytes, to column 59), so
// a shorter row, an end marker or a blank row covers all of what an earlier
// page drew there.
static void draw_row(int16_t row)
{
    od_set_cursor(Disp_Row_Start + row, Disp_Col);
    od_printf("%2d  %-*s", row, (int)ROW_TEXT_MAX, All_Disp[row]);
}

void Out_All_Disp(void)
{
    od_set_color(14, 2);
    for (int16_t row = 0; row < All_Row; row++) draw_row(row);
}

void Out_Hot(void)
{
    od_set_color(14, 0);
    draw_row(Cur_NO);
}

void Out_Mon(void)
{
    od_set_color(14, 2);
    draw_row(Cur_NO);
}

/* ==== The record under the bar ==== */

int32_t Selected_User_Pos(void)
{
    return User_Record_Pos(Cur_User_P * All_Row + Cur_NO);
}

int16_t Out_User_Record(void)
{
    int32_t pos = Selected_User_Pos();
    selected_exists = Read_User_At(pos) == 1 && User_File_Holds(pos) == 1;
    Convert_User_Name();
    return 1;
}

bool Selected_User_Exists(void)
{
    return selected_exists;
}
