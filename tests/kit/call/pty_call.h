// A remote call on a pty for the tests of the call's loop, and its undoing:
// the line opened on a new pty's slave as DOOR_SERIAL names it, with
// od_control as a remote call at 38400 bps without a drop file leaves it;
// at the test's end the loop's watch, hooks and key filter are taken away,
// the real clocks given back and the line closed.
#pragma once

#include "kit/board/dropfile.h"
#include "kit/call/call_watch.h"
#include "kit/line/clock.h"
#include "kit/line/line.h"
#include "kit/odkit.h"
#include "kit/screen/key_queue.h"
#include "kit/screen/output.h"

#include <cstdlib>
#include <cstring>
#include <pty.h>
#include <unistd.h>

// Opens the pty and the line for a call with minutes left and no
// inactivity limit; returns the caller's end (the pty's master), -1 when
// either cannot be opened.
inline int pty_call_open_line(int16_t minutes)
{
    char name[128];
    int master = -1, slave = -1;
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return -1;
    close(slave);   // the line opens its own
    setenv("DOOR_SERIAL", name, 1);
    memset(&od_control, 0, sizeof od_control);
    od_control.baud = 38400;
    od_control.user_timelimit = minutes;
    od_control.od_inactivity = 0;
    od_control.od_info_type = DROPFILE_NONE;
    if (!line_open(od_control.port, od_control.baud)) {
        close(master);
        return -1;
    }
    return master;
}

// The call's loop taken out of the kit again: the watch stopped, the hooks
// of output and the line and the key filter gone, the real clocks back.
inline void call_loop_unhook_for_test(void)
{
    call_watch_stop();
    output_set_watch(nullptr);
    line_set_watch(nullptr);
    input_queue_set_filter(nullptr);
    clock_set_for_test(nullptr, nullptr);
}

// The end of a pty call: the loop unhooked, the line closed, the pty (if
// the test has not closed it) and DOOR_SERIAL gone.
inline void pty_call_close(int master)
{
    call_loop_unhook_for_test();
    line_close();
    if (master >= 0) close(master);
    unsetenv("DOOR_SERIAL");
}
