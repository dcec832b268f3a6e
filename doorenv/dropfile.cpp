// STUB: start of the call without drop files: local, or -B and -P.
#include "doorenv/dropfile.h"
#include "doorenv/cmdline.h"
#include "doorenv/kit_config.h"
#include "doorenv/startup_report.h"
#include "doorkit/odkit.h"
#include <cstring>
CallStart call_start;
void dropfile_start_call(void)
{
    call_start.start_time = time(nullptr);
    kit_config_settle_node();
    od_control.od_info_type = DROPFILE_NONE;
    od_control.user_attribute |= 2;   // screen clearing allowed
    if (od_control.od_force_local) { od_control.baud = 0; return; }
    if (cmdline_state.rate_given && cmdline_state.port_given) return;
    od_control.od_force_local = true;   // stub: no drop files yet
    od_control.baud = 0;
}
void dropfile_local_name_window(void) {}
