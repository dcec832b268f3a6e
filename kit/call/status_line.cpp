// The local status line on rows 24 and 25.  Each personality is a layout: a
// function that fills the two rows from the call values, and the two rows'
// attributes.  Every update builds the rows afresh and writes a row only
// when it differs from what the local screen holds, so an unchanged status
// line costs the terminal drawer nothing, and a row that something else
// overwrote is put right at the next update.
#include "kit/call/status_line.h"

#include "kit/board/paging_hours.h"
#include "kit/line/clock.h"
#include "kit/screen/screen.h"

#include <cstdio>
#include <cstring>
#include <ctime>

constexpr int STATUS_TOP = 24;
constexpr int STATUS_BOTTOM = 25;
constexpr size_t FIELD_TEXT_SIZE = 48;   // one labelled field, before it is cut

typedef void (*StatusLayout)(char *top, char *bottom);

struct StatusPersonality {
    const char *name;
    StatusLayout layout;
    uint8_t top_attr, bottom_attr;
    bool shows_paging;
};

static const StatusPersonality *current;
static bool running;
static StatusCall call;
static StatusNow shown;

/* ==== Fields ==== */

static bool is_gb_byte(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

/* Puts text into row at col (from 1), at most width columns; the rest of
 * the field stays as it is (blank).  A GB2312 character that would be cut in
 * two is left out, and control bytes show as '?', as the screen stores them. */
static void put_text(char *row, int col, int width, const char *text)
{
    int at = col - 1;
    const int end = at + width > SCREEN_COLS ? SCREEN_COLS : at + width;
    for (size_t i = 0; text[i] != '\0' && at < end;) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        if (is_gb_byte(b) && is_gb_byte(static_cast<uint8_t>(text[i + 1]))) {
            if (at + 2 > end) break;
            row[at++] = text[i++];
            row[at++] = text[i++];
            continue;
        }
        row[at++] = (b < 32 || b == 127) ? '?' : text[i];
        i++;
    }
}

/* A labelled number.  A number too long for its field shows as '*'s after
 * the label rather than cut to other digits. */
static void put_number(char *row, int col, int width, const char *label, long value)
{
    char text[FIELD_TEXT_SIZE];
    const int length = snprintf(text, sizeof text, "%s%ld", label, value);
    if (length > width) {
        const size_t label_length = strlen(label);
        for (size_t i = label_length; i < static_cast<size_t>(width) && i < sizeof text - 1; i++) text[i] = '*';
        text[width < static_cast<int>(sizeof text) ? width : static_cast<int>(sizeof text) - 1] = '\0';
    }
    put_text(row, col, width, text);
}

/* The line rate with a label, or the label and "Local" for a local call. */
static void put_baud(char *row, int col, int width, const char *label, const char *unit)
{
    char text[FIELD_TEXT_SIZE];
    if (call.baud == 0)
        snprintf(text, sizeof text, "%sLocal", label);
    else
        snprintf(text, sizeof text, "%s%lu%s", label, static_cast<unsigned long>(call.baud), unit);
    put_text(row, col, width, text);
}

/* The last field of a row, after "KBD OFF" while the sysop has switched
 * the local keyboard off; the field then gives up those columns. */
static const char KEYBOARD_OFF[] = "KBD OFF";
constexpr int KEYBOARD_OFF_WIDTH = sizeof KEYBOARD_OFF;   // with one blank

static void put_tail(char *row, int col, int width, const char *text)
{
    if (shown.keyboard_off) {
        put_text(row, col, width, KEYBOARD_OFF);
        col += KEYBOARD_OFF_WIDTH;
        width -= KEYBOARD_OFF_WIDTH;
    }
    put_text(row, col, width, text);
}

/* ==== Paging state ==== */

// Whether paging is allowed now.  Updates run at every pass of the call's
// loop, so the wall clock is read only when the monotonic clock the loop
// hands over says its minute has turned since the last reading (a step of
// the wall clock shows at the next turn, within a minute).
static long long paging_due_ms;   // when the wall clock is to be read again
static bool paging_known;
static bool paging_on;

static bool paging_now(void)
{
    if (!paging_known || shown.now_ms >= paging_due_ms) {
        const time_t now = clock_wall();
        struct tm local;
        const int minute = localtime_r(&now, &local) ? local.tm_hour * 60 + local.tm_min : 0;
        paging_on = kit_paging_allowed(minute, call.page_start, call.page_end);
        paging_due_ms = shown.now_ms + (60 - static_cast<long long>(now % 60)) * 1000;
        paging_known = true;
    }
    return paging_on;
}

/* ==== Layouts ==== */

// Name, location, the keyboard state and node above; rate, security,
// minutes left and the sysop's keys below.
static void layout_standard(char *top, char *bottom)
{
    put_text(top, 2, 35, call.user_name);
    put_text(top, 38, 24, call.user_location);
    if (shown.keyboard_off) put_text(top, 63, 7, KEYBOARD_OFF);
    put_number(top, 71, 10, "Node ", call.node);

    put_baud(bottom, 2, 11, "", " bps");
    put_number(bottom, 14, 9, "Sec ", shown.security);
    put_number(bottom, 24, 10, "Left ", shown.minutes_left);
    put_text(bottom, 35, 46, "Alt: C Chat J Shell K Kbd H Hang L Lock D BBS");
}

// RemoteAccess: whether the sysop may be paged beside the caller; the
// board's name at the end of the lower row.
static void layout_remoteaccess(char *top, char *bottom)
{
    put_text(top, 2, 31, call.user_name);
    put_text(top, 34, 25, call.user_location);
    put_text(top, 60, 10, paging_now() ? "(PAGE ON) " : "(PAGE OFF)");
    put_number(top, 71, 10, "Node ", call.node);

    put_number(bottom, 2, 14, "Security ", shown.security);
    put_number(bottom, 17, 15, "Time left ", shown.minutes_left);
    put_baud(bottom, 33, 12, "", " bps");
    put_tail(bottom, 46, 35, call.system_name);
}

// Wildcat: labelled fields, and the keys that end the call in this
// personality.
static void layout_wildcat(char *top, char *bottom)
{
    put_text(top, 2, 6, "User: ");
    put_text(top, 8, 35, call.user_name);
    put_text(top, 45, 6, "From: ");
    put_text(top, 51, 25, call.user_location);

    put_number(bottom, 2, 10, "Node ", call.node);
    put_number(bottom, 13, 9, "Sec ", shown.security);
    put_number(bottom, 23, 10, "Min ", shown.minutes_left);
    put_baud(bottom, 34, 11, "", "");
    put_tail(bottom, 46, 35, "Alt: 1-8 End C Chat J Shell K Kbd");
}

// PCBoard: node first, then the caller; KEY=value fields below.
static void layout_pcboard(char *top, char *bottom)
{
    put_number(top, 2, 10, "Node ", call.node);
    put_text(top, 13, 35, call.user_name);
    put_text(top, 49, 25, call.user_location);

    put_number(bottom, 2, 10, "Sec=", shown.security);
    put_number(bottom, 13, 11, "Time=", shown.minutes_left);
    put_baud(bottom, 25, 16, "Baud=", "");
    put_tail(bottom, 42, 39, call.system_name);
}

static const StatusPersonality personalities[] = {
    {"STANDARD", layout_standard, 0x70, 0x1F, false},           // black on grey; white on blue
    {"REMOTEACCESS", layout_remoteaccess, 0x30, 0x3F, true},    // black, white on cyan
    {"WILDCAT", layout_wildcat, 0x1E, 0x1F, false},             // yellow, white on blue
    {"PCBOARD", layout_pcboard, 0x70, 0x17, false},             // black on grey; grey on blue
};

/* ==== Drawing ==== */

/* Writes row when the screen does not already show exactly these cells. */
static void write_row(int row, const char *text, uint8_t attr)
{
    for (int col = 1; col <= SCREEN_COLS; col++) {
        const ODCell &cell = screen_cell(row, col);
        if (cell.ch != static_cast<uint8_t>(text[col - 1]) || cell.attr != attr) {
            screen_write_cells(row, 1, text, SCREEN_COLS, attr);
            return;
        }
    }
}

static void draw(void)
{
    char top[SCREEN_COLS], bottom[SCREEN_COLS];
    memset(top, ' ', sizeof top);
    memset(bottom, ' ', sizeof bottom);
    current->layout(top, bottom);
    write_row(STATUS_TOP, top, current->top_attr);
    write_row(STATUS_BOTTOM, bottom, current->bottom_attr);
}

void status_line_start(const StatusCall &values, const StatusNow &now)
{
    call = values;
    call.personality = nullptr;   // the name is not kept; current stands for it
    shown = now;
    paging_known = false;
    current = &personalities[0];
    if (values.personality) {
        for (const StatusPersonality &p : personalities)
            if (strcmp(values.personality, p.name) == 0) current = &p;
    }
    running = true;
    draw();
}

void status_line_update(const StatusNow &now)
{
    if (!running) return;
    shown = now;
    draw();
}

long long status_line_next_change_ms(long long now_ms)
{
    if (!running || !current->shows_paging) return -1;
    if (!paging_known) return 0;
    return paging_due_ms > now_ms ? paging_due_ms - now_ms : 0;
}

void status_line_stop(void)
{
    if (!running) return;
    running = false;
    char blank[SCREEN_COLS];
    memset(blank, ' ', sizeof blank);
    write_row(STATUS_TOP, blank, SCREEN_DEFAULT_ATTR);
    write_row(STATUS_BOTTOM, blank, SCREEN_DEFAULT_ATTR);
}
