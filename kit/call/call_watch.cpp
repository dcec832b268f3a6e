// The watch over the call's clock and the sysop's local keys.  The kernel
// runs call_watch in every pass and hands each local extended key to
// call_watch_sysop_key before it reaches the door's queue.
#include "kit/call/call_watch.h"

#include "kit/board/dropfile.h"
#include "kit/call/end_call.h"
#include "kit/board/kit_config.h"
#include "kit/odkit.h"
#include "kit/call/sysop_actions.h"
#include "kit/screen/keys.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

time_t (*call_watch_clock)(void);

// Scan codes of the sysop's keys.
constexpr uint8_t KEY_ALT_C = 0x2E;   // chat with the caller
constexpr uint8_t KEY_ALT_D = 0x20;   // back to the board
constexpr uint8_t KEY_ALT_H = 0x23;   // hang up
constexpr uint8_t KEY_ALT_J = 0x24;   // the sysop's shell
constexpr uint8_t KEY_ALT_K = 0x25;   // local keyboard off and on
constexpr uint8_t KEY_ALT_L = 0x26;   // lock out
constexpr uint8_t KEY_ALT_1 = 0x78;   // WILDCAT: Alt+1 to Alt+8 end the call
constexpr uint8_t KEY_ALT_8 = 0x7F;
constexpr uint16_t DEFAULT_MORETIME = OD_KEY_UP << 8;
constexpr uint16_t DEFAULT_LESSTIME = OD_KEY_DOWN << 8;

// Log message indexes and errorlevels of the watch's ends.
constexpr int LOG_SYSOP_TERMINATING = 1, LOG_TIME = 2, LOG_INACTIVITY = 3, LOG_RETURN = 4;
constexpr int LOG_ERRORLEVEL = -1;
constexpr int LEVEL_SYSOP = 2, LEVEL_TIME = 3, LEVEL_INACTIVITY = 4, LEVEL_RETURN = 5;

constexpr int WARN_FROM_MINUTES = 3;
constexpr time_t INACTIVITY_WARNING_SECONDS = 10;
constexpr size_t WARNING_CAP = 64;

static const char TIME_UP_TEXT[] = "\n\rSorry, you have used up of your time for this session.\n\r\n\r";
static const char INACTIVE_TEXT[] = "\n\rMaximum user inactivity time has elapsed, please call again.\n\r\n\r";
static const char INACTIVE_WARNING[] = "\a\n\rAre you still there? Press a key, or the call ends in 10 seconds.\n\r";

static bool started;
static bool checking;          // a warning's output must not run the watch again
static long minutes_counted;   // whole minutes of the call already taken off
static time_t last_key;
static bool inactivity_warned;
static bool inactivity_held;
static int16_t last_time_warning;   // minutes left at the last warning, 0 none

time_t call_watch_now(void) { return call_watch_clock ? call_watch_clock() : time(nullptr); }

void call_watch_start(void)
{
    started = true;
    checking = false;
    minutes_counted = 0;
    last_key = call_watch_now();
    inactivity_warned = false;
    inactivity_held = false;
    last_time_warning = 0;
    od_control.key_moretime = DEFAULT_MORETIME;
    od_control.key_lesstime = DEFAULT_LESSTIME;
    input_queue_set_filter(call_watch_take_key);   // every key passes the watch first
}

void call_watch_stop(void) { started = false; }

void call_watch_count_minutes(void)
{
    time_t elapsed = call_watch_now() - call_start.start_time;
    long minutes = elapsed > 0 ? static_cast<long>(elapsed / 60) : 0;
    while (minutes_counted < minutes) {
        od_control.user_timelimit--;
        minutes_counted++;
    }
}

void call_watch_key_seen(void)
{
    last_key = call_watch_now();
    inactivity_warned = false;
}

void call_watch_hold_inactivity(bool held)
{
    inactivity_held = held;
    if (!held) call_watch_key_seen();
}

static void warn_time(void)
{
    int16_t left = od_control.user_timelimit;
    if (left > WARN_FROM_MINUTES) {
        last_time_warning = 0;   // time was granted: warn again on the way down
        return;
    }
    if (left == last_time_warning) return;
    last_time_warning = left;
    char text[WARNING_CAP];
    snprintf(text, sizeof text, "\a\n\rOnly %d minute%s left in this session.\n\r", left, left == 1 ? "" : "s");
    od_disp_str(text);
}

void call_watch(void)
{
    // While forced ends are held the clock is not looked at: its ends and
    // their texts come right after the release, when the watch runs again.
    if (!started || checking || od_forced_ends_held()) return;
    checking = true;
    call_watch_count_minutes();
    if (od_control.user_timelimit <= 0) {
        od_disp_str(TIME_UP_TEXT);
        end_call_forced(LOG_TIME, LEVEL_TIME, false);
    }
    warn_time();

    if (od_control.od_inactivity > 0 && !inactivity_held) {
        time_t idle = call_watch_now() - last_key;
        if (idle >= od_control.od_inactivity) {
            od_disp_str(INACTIVE_TEXT);
            end_call_forced(LOG_INACTIVITY, LEVEL_INACTIVITY, true);
        }
        if (!inactivity_warned && idle >= od_control.od_inactivity - INACTIVITY_WARNING_SECONDS) {
            inactivity_warned = true;
            od_disp_str(INACTIVE_WARNING);
        }
    }
    checking = false;
}

// A time-adjust key: (scan code << 8) | character, 0 when switched off.
static bool is_key(uint16_t setting, uint8_t scan_code)
{
    return setting != 0 && (setting >> 8) == scan_code;
}

bool call_watch_sysop_key(uint8_t scan_code)
{
    if (!started) return false;
    switch (scan_code) {
    case KEY_ALT_H:
        end_call_forced(LOG_SYSOP_TERMINATING, LEVEL_SYSOP, true);
        return true;
    case KEY_ALT_L:
        end_call_lock_out();
        return true;
    case KEY_ALT_D:
        end_call_forced(LOG_RETURN, LEVEL_RETURN, false);
        return true;
    case KEY_ALT_C:
        sysop_request(SYSOP_CHAT);
        return true;
    case KEY_ALT_J:
        sysop_request(SYSOP_SHELL);
        return true;
    case KEY_ALT_K:
        sysop_toggle_keyboard();
        return true;
    default:
        break;
    }
    if (scan_code >= KEY_ALT_1 && scan_code <= KEY_ALT_8 && strcmp(kit_config_personality(), "WILDCAT") == 0) {
        end_call_forced(LOG_ERRORLEVEL, LEVEL_SYSOP, true);
        return true;
    }
    if (is_key(od_control.key_moretime, scan_code)) {
        if (od_control.user_timelimit < INT16_MAX) od_control.user_timelimit++;
        return true;
    }
    if (is_key(od_control.key_lesstime, scan_code)) {
        if (od_control.user_timelimit > 0) od_control.user_timelimit--;
        return true;
    }
    return false;
}

bool call_watch_take_key(const tODInputEvent &event)
{
    call_watch_key_seen();
    // The sysop's keys act from the local keyboard only and never reach the door.
    if (event.EventType == EVENT_EXTENDED_KEY && !event.bFromRemote &&
        call_watch_sysop_key(static_cast<uint8_t>(event.chKeyPress)))
        return true;
    return !event.bFromRemote && sysop_local_key_blocked();   // keyboard off
}
