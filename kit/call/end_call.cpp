// The end of the call, in its fixed order: time settled, the ending window,
// the start directory back, the drop file written back, the log's closing
// line, hang-up, the local screen restored and the line given back.
#include "kit/call/end_call.h"

#include "kit/call/call_watch.h"
#include "kit/board/dropfile.h"
#include "kit/board/dropfile_internal.h"
#include "kit/board/kit_config.h"
#include "kit/board/logfile.h"
#include "kit/screen/encode.h"
#include "kit/call/kernel.h"
#include "kit/line/line.h"
#include "kit/odkit.h"
#include "kit/screen/output.h"
#include "kit/screen/screen.h"
#include "kit/call/status_line.h"
#include "kit/screen/terminal.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

constexpr int MSG_EXITING = 13;
constexpr int MSG_SYSOP_TERMINATING = 1;
constexpr int LEVEL_SYSOP = 2;
constexpr uint32_t DRAIN_MS = 10000;

// Log message indexes of od_exit's errorlevels 1 to 5.
static int log_index_for(int errorlevel)
{
    switch (errorlevel) {
    case 1: return 0;   // carrier lost
    case 2: return 1;   // sysop terminating call
    case 3: return 2;   // time limit
    case 4: return 3;   // inactivity
    case 5: return 4;   // returned to the board
    default: return -1;
    }
}

static bool ending;

bool od_kit_ending(void) { return ending; }

/* ==== Time ==== */

// The maximum door time's minutes go back, and the minutes used today move
// by what the sysop granted or took during the call.  Returns the call's
// length in whole minutes.
static int settle_time(void)
{
    call_watch_count_minutes();
    od_control.user_timelimit = static_cast<int16_t>(od_control.user_timelimit + od_control.od_maxtime_deduction);
    od_control.od_maxtime_deduction = 0;
    time_t elapsed = call_watch_now() - call_start.start_time;
    int call_minutes = elapsed > 0 ? static_cast<int>(elapsed / 60) : 0;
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
    od_kit_mark_ended();
}

/* ==== Held forced ends ==== */

// While the program holds forced ends, the first one asked for waits here
// and takes effect when the hold is released.
static int hold_depth;
static struct {
    bool pending;
    int log_index, errorlevel;
    bool hangup, lock_out;
} deferred;

static bool defer(int log_index, int errorlevel, bool hangup, bool lock_out)
{
    if (hold_depth == 0 || ending) return false;
    if (!deferred.pending) deferred = {true, log_index, errorlevel, hangup, lock_out};
    return true;
}

void od_hold_forced_ends(void) { hold_depth++; }

void od_release_forced_ends(void)
{
    if (hold_depth == 0 || --hold_depth > 0) return;
    if (deferred.pending) {
        deferred.pending = false;
        if (deferred.lock_out) od_control.user_security = 0;
        end_call_forced(deferred.log_index, deferred.errorlevel, deferred.hangup);
    }
    // The clock, the line and the signals are looked at right away, so an
    // end that came due during the hold is not left to the next key.
    od_kernel();
}

bool od_forced_ends_held(void) { return hold_depth > 0; }

void end_call_forced(int log_index, int errorlevel, bool hangup)
{
    if (defer(log_index, errorlevel, hangup, false)) return;
    if (ending) return;
    ending = true;
    end_call(log_index, errorlevel, hangup);
    exit(errorlevel);
}

void end_call_lock_out(void)
{
    // The level 0 is set only when the end takes effect: a level the held
    // steps set for the operator must not overwrite the lock-out.
    if (defer(MSG_SYSOP_TERMINATING, LEVEL_SYSOP, true, true)) return;
    od_control.user_security = 0;
    end_call_forced(MSG_SYSOP_TERMINATING, LEVEL_SYSOP, true);
}

void od_exit(int errorlevel, bool hangup)
{
    end_call_forced(log_index_for(errorlevel), errorlevel, hangup);
}

void od_exit_from_handler(void)
{
    if (ending) return;
    ending = true;
    end_call(MSG_EXITING, 0, false);
}
