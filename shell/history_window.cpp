// The level history window over the page table (rows 3 to 20, columns 1 to
// 59, the table's whole width with its bar): a title row naming the user and
// the page, then one notice a row, newest first: when it was written, the
// levels, the operator and the reason.  A bar marks one notice; Enter shows
// that notice whole in the window (history_notice.h) until ESC brings the
// list back.  A huge index is read with the kit's watch running between its
// chunks, its progress shown after half a second, ESC stopping it.
// Everything shown comes from the user file and the notice base, which
// other programs write, so it is filtered: only printable ASCII and whole
// GB2312 characters reach the screens.
#include "shell/history_window.h"

#include "kit/odkit.h"
#include "notice/level_history.h"
#include "notice/notice_settings.h"
#include "shell/history_notice.h"
#include "users/page_table.h"
#include "users/users_bbs.h"

#include <cstdio>
#include <cstring>
#include <ctime>

constexpr int ENTRY_ROWS = PAGE_ROWS - 1; // rows 4 to 20, under the title
constexpr size_t OPERATOR_WIDTH = 10;
constexpr size_t LINE_SIZE = 256;
constexpr char KEY_ESC = 27;
constexpr char KEY_ENTER = 13;
constexpr size_t PATH_SIZE = 1024;

static const char No_History_Text[] = "没有记录";
static const char Base_Missing_Text[] = "信区不存在或不能打开";
static const char Base_Damaged_Text[] = "信区已损坏, 不能读取";
static const char Progress_Text[] = "正在读取信区索引 ... %d%%   (ESC 中止)";
static const char Stopped_Title_Text[] = "(已中止)";
static const char Stopped_Empty_Text[] = "已中止: 还没有找到记录";

// While a huge index is read: how often the kit's watch runs (hang-up,
// time limit, inactivity and the sysop's keys act within this), from when
// and how often the progress row is drawn.
constexpr long long SCAN_POLL_MS = 20;
constexpr long long SCAN_PROGRESS_AFTER_MS = 500;
constexpr long long SCAN_PROGRESS_EVERY_MS = 200;
// Keys taken in one poll of the scan; the rest wait for the next one.
constexpr int SCAN_KEYS_PER_POLL = 16;

// The window's state: the user, the page shown, its entries and the bar.
static char History_Name[sizeof My_Users.Name];
static int32_t History_Page;
static int32_t History_Total;
static int History_Filled;
static int History_Bar;
static History_Result History_Status;
static HistoryEntry History_Rows[ENTRY_ROWS];

/* ==== Text for the screens ==== */

// Copies text into out (size bytes) with every byte that is not printable
// ASCII or part of a whole GB2312 character replaced by '?', and cut to at
// most width columns without splitting a character.
static void screen_text(const char *text, char *out, size_t size, size_t width)
{
    safe_text_copy(out, width + 1 < size ? width + 1 : size, text);
}

/* ==== The list ==== */

static int32_t page_count(void)
{
    return (History_Total + ENTRY_ROWS - 1) / ENTRY_ROWS;
}

static void draw_title(void)
{
    char name[sizeof History_Name], page[32] = "";
    screen_text(History_Name, name, sizeof name, sizeof name - 1);
    if (History_Status == HISTORY_READ && History_Total > 0)
        snprintf(page, sizeof page, "第 %ld/%ld 页", (long)History_Page + 1, (long)page_count());
    else if (History_Status == HISTORY_STOPPED)
        snprintf(page, sizeof page, "%s", Stopped_Title_Text);
    Draw_Window_Title(name, page);
}

// One notice: "2026-12-24 20:09 100 ==> 77  Sysop      reason".
static void format_entry(const HistoryEntry &entry, char *line)
{
    char date[HISTORY_DATE_SIZE];
    History_Date_Text(entry.DateWrite, false, date);
    char from[OPERATOR_WIDTH + 1], reason[HISTORY_REASON_SIZE];
    screen_text(entry.FromWho, from, sizeof from, OPERATOR_WIDTH);
    screen_text(entry.Reason, reason, sizeof reason, sizeof reason - 1);
    snprintf(line, LINE_SIZE, "%-16s %3s ==> %-3s %-*s %s", date, entry.OldLevel, entry.NewLevel,
             (int)OPERATOR_WIDTH, from, reason);
}

// Draws entry row r (0 to ENTRY_ROWS - 1): the bar's row in the page
// table's bar colours, the others in the table's.
static void draw_entry_row(int r)
{
    char line[LINE_SIZE];
    line[0] = 0;
    if (r < History_Filled) format_entry(History_Rows[r], line);
    else if (r == 0 && History_Status == HISTORY_BASE_MISSING) strcpy(line, Base_Missing_Text);
    else if (r == 0 && History_Status == HISTORY_BASE_DAMAGED) strcpy(line, Base_Damaged_Text);
    else if (r == 0 && History_Status == HISTORY_STOPPED) strcpy(line, Stopped_Empty_Text);
    else if (r == 0) strcpy(line, No_History_Text);
    od_set_color(14, r < History_Filled && r == History_Bar ? 0 : 2);
    Draw_Window_Line(Disp_Row_Start + 1 + r, line);
}

static void draw_window(void)
{
    draw_title();
    for (int r = 0; r < ENTRY_ROWS; r++) draw_entry_row(r);
}

/* ==== A long scan ==== */

static long long Scan_Start_Ms, Scan_Poll_Ms, Scan_Progress_Ms;

static long long Now_Ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Runs between chunks of the index: the kit's watch (a key wait that does
// not wait), so that a hang-up, the time limit or a sysop's key acts while
// a huge index is read; ESC stops the scan (other keys typed meanwhile are
// dropped), and after half a second the window's last row shows how far
// the scan has got.
static int Scan_Pause(int64_t looked_at, int64_t records)
{
    const long long now = Now_Ms();
    if (now - Scan_Poll_Ms >= SCAN_POLL_MS) {
        Scan_Poll_Ms = now;
        tODInputEvent event;
        for (int i = 0; i < SCAN_KEYS_PER_POLL && od_get_input(&event, 0, GETIN_RAWCTRL); i++)
            if (event.EventType == EVENT_CHARACTER && event.chKeyPress == KEY_ESC) return 0;
    }
    if (now - Scan_Start_Ms >= SCAN_PROGRESS_AFTER_MS && now - Scan_Progress_Ms >= SCAN_PROGRESS_EVERY_MS) {
        Scan_Progress_Ms = now;
        char line[LINE_SIZE];
        snprintf(line, sizeof line, Progress_Text, records > 0 ? (int)(looked_at * 100 / records) : 0);
        od_set_color(14, 2);
        Draw_Window_Line(Disp_Row_Start + ENTRY_ROWS, line);
        od_sleep(0);   // out on both screens while the scan goes on
    }
    return 1;
}

// Reads page `page` of the history, puts the bar on row bar (its last row
// when bar is past it) and draws the window.
static void show_page(int32_t page, int bar)
{
    char base[PATH_SIZE];
    History_Page = page;
    if (!Notice_Base_Path(base, sizeof base)) {
        History_Status = HISTORY_BASE_MISSING;
        History_Filled = 0;
        History_Total = 0;
    } else {
        Scan_Start_Ms = Scan_Poll_Ms = Scan_Progress_Ms = Now_Ms();
        History_Status = Read_Level_History(base, History_Name, page * ENTRY_ROWS, History_Rows,
                                            ENTRY_ROWS, &History_Filled, &History_Total, Scan_Pause);
    }
    History_Bar = bar < History_Filled ? bar : (History_Filled > 0 ? History_Filled - 1 : 0);
    draw_window();
}

// Moves the bar to row r of the page shown, redrawing the two rows.
static void move_bar(int r)
{
    const int was = History_Bar;
    History_Bar = r;
    draw_entry_row(was);
    draw_entry_row(r);
}

/* ==== Keys ==== */

// Shows the notice under the bar whole until ESC, then the list again.
static void show_whole_notice(void)
{
    if (History_Bar >= History_Filled) return;
    Draw_History_Notice(History_Rows[History_Bar], History_Name);
    tODInputEvent event;
    for (;;) {
        if (!od_get_input(&event, OD_NO_TIMEOUT, GETIN_RAWCTRL)) continue;
        if (event.EventType == EVENT_CHARACTER && event.chKeyPress == KEY_ESC) break;
    }
    draw_window();
}

// Up and Down move the bar, and across the edge of a page to the next one.
static void on_bar_key(uint8_t key, int32_t last)
{
    if (key == OD_KEY_UP) {
        if (History_Bar > 0) move_bar(History_Bar - 1);
        else if (History_Page > 0) show_page(History_Page - 1, ENTRY_ROWS - 1);
    } else if (History_Bar + 1 < History_Filled) {
        move_bar(History_Bar + 1);
    } else if (History_Page < last) {
        show_page(History_Page + 1, 0);
    }
}

// Pages through the history until ESC or H.
static void history_keys(void)
{
    tODInputEvent event;
    for (;;) {
        if (!od_get_input(&event, OD_NO_TIMEOUT, GETIN_RAWCTRL)) continue;
        if (event.EventType == EVENT_CHARACTER) {
            char key = event.chKeyPress;
            if (key == KEY_ESC || key == 'H' || key == 'h') return;
            if (key == KEY_ENTER) show_whole_notice();
            continue;
        }
        if (event.EventType != EVENT_EXTENDED_KEY) continue;
        const int32_t last = page_count() > 0 ? page_count() - 1 : 0;
        switch ((uint8_t)event.chKeyPress) {
        case OD_KEY_UP:
        case OD_KEY_DOWN:
            on_bar_key((uint8_t)event.chKeyPress, last);
            break;
        case OD_KEY_LEFT:
        case OD_KEY_PGUP:
            if (History_Page > 0) show_page(History_Page - 1, 0);
            break;
        case OD_KEY_RIGHT:
        case OD_KEY_PGDN:
            if (History_Page < last) show_page(History_Page + 1, 0);
            break;
        case OD_KEY_HOME:
            if (History_Page > 0) show_page(0, 0);
            break;
        case OD_KEY_END:
            if (History_Page < last) show_page(last, 0);
            break;
        default:
            break;
        }
    }
}

void Show_Level_History(void)
{
    Out_User_Record();
    if (!Selected_User_Exists()) return;
    memcpy(History_Name, My_Users.Name, sizeof History_Name);
    History_Name[sizeof History_Name - 1] = 0;
    show_page(0, 0);
    history_keys();
    Out_All_Disp();
    Out_Hot();
}
