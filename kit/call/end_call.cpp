// The end of the call (see end_call.h).  It runs once, from the call's loop
// (a forced end when the program next waits), from the exit handler or from
// od_exit, never from inside an output call.
#include "kit/call/end_call.h"

#include "kit/board/dropfile.h"
#include "kit/board/dropfile_write.h"
#include "kit/board/kit_values.h"
#include "kit/board/logfile.h"
#include "kit/call/status_line.h"
#include "kit/line/clock.h"
#include "kit/line/line.h"
#include "kit/odkit.h"
#include "kit/screen/encode.h"
#include "kit/screen/output.h"
#include "kit/screen/screen.h"
#include "kit/screen/terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

constexpr int MSG_EXITING = 13;
constexpr int LOG_ERRORLEVEL = -1;   // "Exiting door with errorlevel %d"
constexpr uint32_t DRAIN_MS = 10000;

static bool started;
static bool ending;

void end_call_mark_started(void)
{
    started = true;
    ending = false;
}

bool od_kit_active(void) { return started; }
bool od_kit_ending(void) { return ending; }

/* ==== The forced ends ==== */

struct ForcedEnd {
    CallEnd end;
    int log_index;      // of od_logfile_messages, or LOG_ERRORLEVEL
    int errorlevel;
    bool hangup;
    const char *text;   // to the caller before the end, or null
};

static const ForcedEnd forced_ends[] = {
    {END_CARRIER, 0, 1, false, nullptr},
    {END_SYSOP_HANG_UP, 1, 2, true, nullptr},
    {END_LOCK_OUT, 1, 2, true, nullptr},
    {END_RETURN, 4, 5, false, nullptr},
    {END_WILDCAT, LOG_ERRORLEVEL, 2, true, nullptr},
    {END_TIME, 2, 3, false, "\n\rSorry, you have used up of your time for this session.\n\r\n\r"},
    {END_INACTIVITY, 3, 4, true, "\n\rMaximum user inactivity time has elapsed, please call again.\n\r\n\r"},
};

// Log message indexes of od_exit's errorlevels 1 to 5.
static int log_index_for(int errorlevel)
{
    for (const ForcedEnd &f : forced_ends)
        if (f.errorlevel == errorlevel && f.log_index != LOG_ERRORLEVEL) return f.log_index;
    return LOG_ERRORLEVEL;
}

/* ==== Time ==== */

// The maximum door time's minutes go back, and the minutes used today move
// by what the sysop granted or took during the call.  Returns the call's
// length in whole minutes.
static int settle_time(void)
{
    const long long now = clock_now_ms();
    od_control.user_timelimit =
        static_cast<int16_t>(call_watch_minutes_left(now) + od_control.od_maxtime_deduction);
    od_control.od_maxtime_deduction = 0;
    const int call_minutes = call_watch_call_minutes(now);
    od_control.user_time_used = static_cast<int16_t>(
        od_control.user_time_used + (call_start.minutes_at_start - od_control.user_timelimit - call_minutes));
    od_control.baud = call_start.baud_read;
    return call_minutes;
}

/* ==== The ending window ==== */

constexpr int WINDOW_TOP = 10, WINDOW_BOTTOM = 14, WINDOW_TEXT_ROW = 12;
constexpr int WINDOW_MARGIN = 3;   // frame and two blanks on each side
constexpr int WINDOW_MAX_COLS = 40;
constexpr uint8_t WINDOW_ATTR = 0x19;   // light blue on blue

struct EndWindow {
    bool open;
    int left, width;
    ODCell under[WINDOW_BOTTOM - WINDOW_TOP + 1][WINDOW_MAX_COLS];
};
static EndWindow window;

// The window goes on the local screen only; the caller sees none of it.
static void open_window(const char *text)
{
    window.open = false;
    if (od_control.od_silent_mode) return;
    int length = static_cast<int>(strlen(text));
    window.width = length + 2 * WINDOW_MARGIN;
    window.left = (SCREEN_COLS - window.width) / 2 + 1;
    for (int row = WINDOW_TOP; row <= WINDOW_BOTTOM; row++)
        for (int i = 0; i < window.width; i++)
            window.under[row - WINDOW_TOP][i] = screen_cell(row, window.left + i);

    char line[WINDOW_MAX_COLS];
    for (int row = WINDOW_TOP; row <= WINDOW_BOTTOM; row++) {
        bool edge = row == WINDOW_TOP || row == WINDOW_BOTTOM;
        memset(line, edge ? '-' : ' ', static_cast<size_t>(window.width));
        line[0] = line[window.width - 1] = edge ? '+' : '|';
        if (row == WINDOW_TEXT_ROW) memcpy(line + WINDOW_MARGIN, text, static_cast<size_t>(length));
        screen_write_cells(row, window.left, line, static_cast<size_t>(window.width), WINDOW_ATTR);
    }
    window.open = true;
    terminal_flush();
}

static void close_window(void)
{
    if (!window.open) return;
    window.open = false;
    for (int row = WINDOW_TOP; row <= WINDOW_BOTTOM; row++)
        for (int i = 0; i < window.width; i++) {
            const ODCell &cell = window.under[row - WINDOW_TOP][i];
            char byte = static_cast<char>(cell.ch);
            screen_write_cells(row, window.left + i, &byte, 1, cell.attr);
        }
}

// The local screen as the door found it: plain colour, cleared (or the
// cursor home when clearing at exit is off), drawn once more before the
// terminal is given back.
static void restore_screen(void)
{
    close_window();
    if (od_control.od_clear_on_exit) {
        screen_reset();
    } else {
        screen_set_attr(SCREEN_DEFAULT_ATTR);
        screen_set_cursor(1, 1);
    }
    terminal_flush();
    terminal_restore();
}

/* ==== The end ==== */

// Marks the end as begun; false when it had begun already (the end runs
// once).  From here output runs no watch.
static bool begin_ending(void)
{
    if (ending) return false;
    ending = true;
    return true;
}

// The steps, in their order.
static void end_call(int log_index, int errorlevel, bool hangup)
{
    call_watch_stop();
    status_line_stop();   // the values it shows are settled from here on
    od_flush_output();   // what the caller was sent last, such as the reason
    // The caller goes back to the board in plain colours on a fresh line.
    encode_end_screen();
    encode_flush();
    bool remote = line_is_open();
    int call_minutes = settle_time();
    open_window(hangup ? "Ending call..." : "Program is exiting...");
    // Relative paths of the drop file mean what they meant at start.
    if (const char *start_dir = kit_config_start_dir()) {
        if (chdir(start_dir) != 0) { /* the write-back then finds nothing */ }
    }
    dropfile_write_back(call_minutes);
    // The sysop sees why on his terminal once the door has left it.
    if (const char *failure = dropfile_write_back_failure()) terminal_leave_note(failure);
    log_close(log_index, errorlevel);
    if (hangup && remote) {
        line_drain(DRAIN_MS);
        line_hangup();
    }
    restore_screen();
    line_close();
    started = false;
}

[[noreturn]] static void leave(int errorlevel, bool at_exit)
{
    if (!at_exit) exit(errorlevel);
    // Inside exit() already: the streams are flushed here, since the
    // process now ends at once with the end's errorlevel.
    fflush(nullptr);
    _exit(errorlevel);
}

void end_call_forced(CallEnd end, bool at_exit)
{
    const ForcedEnd *f = &forced_ends[0];
    for (const ForcedEnd &candidate : forced_ends)
        if (candidate.end == end) f = &candidate;
    if (begin_ending()) {
        // The level 0 is set only when the end takes effect: a level that
        // held steps set for the operator must not overwrite the lock-out.
        if (end == END_LOCK_OUT) {
            od_control.user_security = 0;
            call_start.level_set = true;
        }
        if (f->text) od_disp_str(f->text);
        end_call(f->log_index, f->errorlevel, f->hangup);
    }
    leave(f->errorlevel, at_exit);
}

void od_exit(int errorlevel, bool hangup)
{
    if (!begin_ending()) return;   // a call while the end runs
    end_call(log_index_for(errorlevel), errorlevel, hangup);
    exit(errorlevel);
}

void end_call_normal(void)
{
    if (begin_ending()) end_call(MSG_EXITING, 0, false);
}
