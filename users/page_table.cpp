// The page table: 18 rows of user text loaded from the user file a page at a
// time, drawn on rows 3 to 20, with the selection bar on row Cur_NO.
#include "users/page_table.h"

#include "kit/odkit.h"
#include "users/gb_text.h"
#include "users/users_bbs.h"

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

// Writes value right-aligned in width columns (as printf's "%5ld" does: a
// number wider than its column is written whole); returns its length.
static size_t Put_Number(char *out, int32_t value, size_t width)
{
    char digits[11];
    size_t count = 0;
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0) digits[count++] = '-';
    size_t n = 0;
    for (; n + count < width; n++) out[n] = ' ';
    while (count > 0) out[n++] = digits[--count];
    return n;
}

void Format_User_Row(char *row)
{
    // The name column is 18 wide: a longer name is cut there, so that every
    // number stays under its heading (the data box shows the whole name).
    // Users choose their names: control bytes in one are shown as '?'.
    char full_name[sizeof My_Users.Name];
    safe_text_copy(full_name, sizeof full_name, (const char *)My_Users.Name);
    size_t name_length = Cut_Gb_Text(full_name, NAME_COLUMN_WIDTH);
    // "%c%-18s%c%5ld %5u %7ld %7ld %5u", written field by field.  Wide
    // enough for every number at its widest.
    constexpr size_t ROW_WORK_SIZE = 128;
    constexpr size_t INT32_TEXT = 11, UINT16_TEXT = 5;   // "-2147483648", "65535"
    static_assert(ROW_WORK_SIZE > 1 + NAME_COLUMN_WIDTH + 1 + 3 * INT32_TEXT + 2 * UINT16_TEXT + 4,
                  "the widest row and its terminator fit");
    char work[ROW_WORK_SIZE];
    size_t n = 0;
    work[n++] = My_Users.NoCalls == 1 ? '+' : ' ';
    memcpy(work + n, full_name, name_length);
    memset(work + n + name_length, ' ', NAME_COLUMN_WIDTH - name_length);
    n += NAME_COLUMN_WIDTH;
    work[n++] = My_Users.Sex == 2 ? '*' : ' ';
    n += Put_Number(work + n, My_Users.NoCalls, 5);
    work[n++] = ' ';
    n += Put_Number(work + n, My_Users.MsgsPosted, 5);
    work[n++] = ' ';
    n += Put_Number(work + n, My_Users.UploadsK, 7);
    work[n++] = ' ';
    n += Put_Number(work + n, My_Users.Credit, 7);
    work[n++] = ' ';
    n += Put_Number(work + n, My_Users.Security, 5);
    work[n] = 0;
    // Only numbers wider than their columns make the row longer than 55.
    size_t length = n <= (size_t)ROW_TEXT_MAX ? n : Cut_Gb_Text(work, ROW_TEXT_MAX);
    memcpy(row, work, length);
    row[length] = 0;
}

bool Is_End_Marker(int16_t row)
{
    return row >= 0 && row < PAGE_ROWS && strcmp(All_Disp[row], End_Marker) == 0;
}

// The records of the page shown, read with one read of the bytes they
// take in the file.
static USERSrecord Page_Records[PAGE_ROWS];

// Fills All_Disp from the first records of Page_Records: a row for each
// of them, filler in every row behind.  My_Users is left holding the last
// record (name converted), as reading the records one by one left it.
static void fill_rows(int16_t records, const char *filler)
{
    int16_t row = 0;
    for (; row < records; row++) {
        memcpy(&My_Users, &Page_Records[row], sizeof My_Users);
        Convert_User_Name();
        Format_User_Row(All_Disp[row]);
    }
    for (; row < All_Row; row++) {
        memcpy(All_Disp[row], filler, strlen(filler) + 1);
    }
}

/* ==== Paging ==== */

int16_t Next_P(void)
{
    int32_t pos = User_Record_Pos((Cur_User_P + 1) * All_Row);
    if (pos < 0) return 0;
    // A page that does not start with a whole record is no page: nothing
    // changes.
    const int16_t records = Read_User_Records(pos, Page_Records, PAGE_ROWS);
    if (records == 0) return 0;
    fill_rows(records, End_Marker);
    Cur_User_P++;
    Cur_NO = 0;
    return 1;
}

int16_t Pront_P(void)
{
    if (Cur_User_P <= 0) return 0;
    Cur_User_P--;
    const int32_t pos = User_Record_Pos(Cur_User_P * All_Row);
    fill_rows(Read_User_Records(pos, Page_Records, PAGE_ROWS), Blank_Row);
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

// The displayed line: the row number right-aligned in two columns, two
// blanks and the row text ("%2d  %-55s").  Every line is padded to the
// widest row text (55 bytes, to column 59), so a shorter row, an end marker
// or a blank row covers all of what an earlier page drew there.
constexpr size_t ROW_NUMBER_WIDTH = 4;   // " 0  " to "17  "
static_assert(PAGE_ROWS <= 100, "row numbers have two digits");

static void draw_row(int16_t row)
{
    char line[ROW_NUMBER_WIDTH + ROW_TEXT_SIZE];
    line[0] = row >= 10 ? (char)('0' + row / 10) : ' ';
    line[1] = (char)('0' + row % 10);
    line[2] = line[3] = ' ';
    const size_t length = strnlen(All_Disp[row], ROW_TEXT_MAX);
    memcpy(line + ROW_NUMBER_WIDTH, All_Disp[row], length);
    memset(line + ROW_NUMBER_WIDTH + length, ' ', ROW_TEXT_MAX - length);
    line[ROW_NUMBER_WIDTH + ROW_TEXT_MAX] = 0;
    od_set_cursor(Disp_Row_Start + row, Disp_Col);
    od_disp_str(line);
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
