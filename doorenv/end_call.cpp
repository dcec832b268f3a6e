// The end of the call: the time withheld and granted is settled, the log
// gets its closing line, the line is hung up when asked and given back, and
// the local screen is restored.  Runs at most once.
#include "doorenv/end_call.h"

#include "doorenv/dropfile.h"
#include "doorenv/kit_config.h"
#include "doorenv/logfile.h"
#include "doorkit/kernel.h"
#include "doorkit/line.h"
#include "doorkit/odkit.h"
#include "doorkit/output.h"
#include "doorkit/terminal.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

constexpr int MSG_EXITING = 13;
constexpr uint32_t DRAIN_MS = 10000;

// Log message indexes of the forced ends, by errorlevel 1 to 5.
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

// The maximum door time's minutes go back, and the minutes used today move
// by what the sysop granted or took during the call.
static void settle_time(void)
{
    od_control.user_timelimit = static_cast<int16_t>(od_control.user_timelimit + od_control.od_maxtime_deduction);
    od_control.od_maxtime_deduction = 0;
    time_t elapsed = time(nullptr) - call_start.start_time;
    int call_minutes = elapsed > 0 ? static_cast<int>(elapsed / 60) : 0;
    od_control.user_time_used = static_cast<int16_t>(
        od_control.user_time_used + (call_start.minutes_at_start - od_control.user_timelimit - call_minutes));
    od_control.baud = call_start.baud_read;
}

static void end_call(int log_index, int errorlevel, bool hangup)
{
    od_flush_output();
    bool remote = line_is_open();
    settle_time();
    // Relative paths of the drop file mean what they meant at start.
    if (const char *start_dir = kit_config_start_dir()) {
        if (chdir(start_dir) != 0) { /* the write-back then finds nothing */ }
    }
    log_close(log_index, errorlevel);
    if (hangup && remote) {
        line_drain(DRAIN_MS);
        line_hangup();
    }
    line_close();
    terminal_restore();
    od_kit_mark_ended();
}

void od_exit(int errorlevel, bool hangup)
{
    if (ending) return;
    ending = true;
    end_call(log_index_for(errorlevel), errorlevel, hangup);
    exit(errorlevel);
}

void od_exit_from_handler(void)
{
    if (ending) return;
    ending = true;
    end_call(MSG_EXITING, 0, false);
}
