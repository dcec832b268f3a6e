// The end of the call: log closing line, line given back, local screen
// restored.  Runs at most once.
#include "doorenv/end_call.h"

#include "doorkit/kernel.h"
#include "doorkit/output.h"
#include "doorkit/line.h"
#include "doorkit/odkit.h"
#include "doorkit/terminal.h"
#include "doorenv/logfile.h"

#include <cstdlib>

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

static void end_call(int log_index, int errorlevel, bool hangup)
{
    if (ending) return;
    ending = true;
    od_flush_output();
    log_close(log_index, errorlevel);
    if (hangup && line_is_open()) {
        line_drain(10000);
        line_hangup();
    }
    line_close();
    terminal_restore();
}

void od_exit(int errorlevel, bool hangup)
{
    end_call(log_index_for(errorlevel), errorlevel, hangup);
    exit(errorlevel);
}

void od_exit_from_handler(void)
{
    end_call(13, 0, false);
}
