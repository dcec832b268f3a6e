// The start of the call as far as the door information file goes: node
// number, terminal defaults, choice of source (local mode, custom file, the
// board's file, or the command line's call), minutes left and the maximum
// door time, and the values remembered for the end of the call.
#include "kit/board/dropfile.h"

#include "kit/board/cmdline.h"
#include "kit/board/dropfile_read_callinfo.h"
#include "kit/board/dropfile_read_chain.h"
#include "kit/board/dropfile_read_door32.h"
#include "kit/board/dropfile_read_door_sys.h"
#include "kit/board/dropfile_read_dorinfo.h"
#include "kit/board/dropfile_read_exitinfo.h"
#include "kit/board/dropfile_read_sfdoors.h"
#include "kit/board/dropfile_search.h"
#include "kit/board/dropfile_text.h"
#include "kit/board/kit_config.h"
#include "kit/board/startup_report.h"
#include "kit/line/clock.h"
#include "kit/odkit.h"

#include <cstring>

CallStart call_start;

constexpr int16_t CUSTOM_DEFAULT_MINUTES = 60;
constexpr int16_t MAXTIME_LIMIT = 1440;
constexpr uint8_t SCREEN_LENGTH = 23;
constexpr uint8_t ATTR_SCREEN_CLEARING = 2;
constexpr size_t USER_NAME_WIDTH = sizeof od_control.user_name - 1;
constexpr size_t LOCATION_WIDTH = sizeof od_control.user_location - 1;
constexpr size_t SYSOP_NAME_WIDTH = sizeof od_control.sysop_name - 1;

// Set when local mode starts without a user name: the name window opens
// once the local screen is set up.
bool dropfile_name_window_wanted;

bool dropfile_read(int position, const char *path, const char *dir)
{
    switch (position) {
    case POS_EXITINFO: return dropfile_read_exitinfo(path, dir);
    case POS_NODE_DORINFO:
    case POS_DORINFO1: return dropfile_read_dorinfo(path);
    case POS_CHAIN: return dropfile_read_chain(path);
    case POS_DOOR_SYS: return dropfile_read_door_sys(path);
    case POS_CALLINFO: return dropfile_read_callinfo(path);
    case POS_DOOR32: return dropfile_read_door32(path);
    default: return dropfile_read_sfdoors(path);   // SFDOORS.DAT and its family
    }
}

// Local mode: no file, a local call; the location from the board's name.
static void start_local(void)
{
    od_control.od_info_type = DROPFILE_NONE;
    od_control.baud = 0;
    const char *system = kit_config_system_name();
    if (system && system[0]) drop_copy(od_control.user_location, system, LOCATION_WIDTH);
    else if (od_control.system_name[0]) drop_copy(od_control.user_location, od_control.system_name, LOCATION_WIDTH);
    else drop_copy(od_control.user_location, "Unknown Location", LOCATION_WIDTH);
}

// The file that was found but could not be read, for the failure report.
static char unreadable_path[DROP_PATH_CAP];
static bool unreadable_exitinfo;

// The board's file.  A file that cannot be read in full counts as none;
// the call values then stay as the command line left them.
static bool start_from_file(void)
{
    int position;
    char line_path[DROP_PATH_CAP];
    unreadable_path[0] = 0;
    if (!dropfile_locate(call_start.path, call_start.dir, &position, line_path)) return false;
    tODControl before = od_control;
    // DOOR32.SYS beside the drop file gives the line, read first: the drop
    // file's own lines are the ones kept for the write-back.
    long type = 0, handle = 0;
    const bool door32_line = line_path[0] && dropfile_door32_line(line_path, &type, &handle);
    if (dropfile_read(position, call_start.path, call_start.dir)) {
        if (door32_line) dropfile_door32_use_line(type, handle);
        return true;
    }
    memcpy(unreadable_path, call_start.path, sizeof unreadable_path);
    unreadable_exitinfo = position == POS_EXITINFO;
    od_control = before;
    call_start.path[0] = 0;
    call_start.dir[0] = 0;
    return false;
}

bool dropfile_choose_source(void)
{
    call_start.path[0] = 0;
    call_start.dir[0] = 0;
    bool custom = kit_config_custom_file();

    if (!custom) {
        od_control.user_avatar = false;
        od_control.user_rip = false;
        od_control.user_attribute |= ATTR_SCREEN_CLEARING;
        od_control.user_screen_length = SCREEN_LENGTH;
        od_control.od_page_pausing = true;
    }

    if (od_control.od_force_local) {
        start_local();
        return true;
    }
    if (custom) {
        if (od_control.user_timelimit == 0) od_control.user_timelimit = CUSTOM_DEFAULT_MINUTES;
        if (od_control.port == -1) od_control.baud = 0;
        return true;
    }
    if (start_from_file()) return true;
    if (cmdline_state.rate_given && cmdline_state.port_given) {
        od_control.od_info_type = DROPFILE_NONE;   // a remote call on the command line's values
        return true;
    }
    return false;
}

void dropfile_settle_call(void)
{
    call_start.minutes_at_start = od_control.user_timelimit;
    if (od_control.od_maxtime >= 1 && od_control.od_maxtime <= MAXTIME_LIMIT &&
        od_control.user_timelimit > od_control.od_maxtime) {
        od_control.od_maxtime_deduction = static_cast<int16_t>(od_control.user_timelimit - od_control.od_maxtime);
        od_control.user_timelimit = od_control.od_maxtime;
    }
    if (!od_control.sysop_name[0]) drop_copy(od_control.sysop_name, "Sysop", SYSOP_NAME_WIDTH);

    dropfile_name_window_wanted = false;
    if (od_control.od_force_local && !od_control.user_name[0]) {
        const char *sysop = kit_config_sysop_name();
        drop_copy(od_control.user_name, sysop && sysop[0] ? sysop : od_control.sysop_name, USER_NAME_WIDTH);
        dropfile_name_window_wanted = true;
    }
    call_start.baud_read = od_control.baud;
}

void dropfile_start_call(void)
{
    call_start.start_ms = clock_now_ms();
    kit_config_settle_node();
    if (!dropfile_choose_source()) {
        char detail[STARTUP_DETAIL_SIZE];
        if (unreadable_path[0]) {
            detail[0] = 0;
            startup_detail_add(detail, "Found ", unreadable_path, " but could not read it in full");
            if (unreadable_exitinfo) startup_detail_add(detail, ", with a whole DORINFO1.DEF beside it");
        } else {
            dropfile_describe_search(detail);
        }
        // A call from the command line needs both values: name the one
        // missing rather than the drop file that was never meant to be.
        if (cmdline_state.port_given && !cmdline_state.rate_given)
            startup_fail("-B must come with -P: a call without a drop file needs the line's rate "
                         "(-B rate -P port).", detail);
        if (cmdline_state.rate_given && !cmdline_state.port_given)
            startup_fail("-P must come with -B: a call without a drop file needs the port "
                         "(-B rate -P port).", detail);
        startup_fail("Unable to read door information (drop) file.", detail);
    }
    dropfile_settle_call();
}
