// The start of the call as far as the door information file goes: node
// number, terminal defaults, choice of source (local mode, custom file, the
// board's file, or the command line's call), minutes left and the maximum
// door time, and the values remembered for the end of the call.
#include "kit/board/dropfile.h"

#include "kit/board/cmdline.h"
#include "kit/board/custom_file.h"
#include "kit/board/dropfile_age.h"
#include "kit/board/dropfile_open.h"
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
#include "kit/line/line.h"
#include "kit/odkit.h"

#include <cstdio>
#include <cstring>

CallStart call_start;

const DropIdentity &drop_identity_read(void)
{
    switch (od_control.od_info_type) {
    case DROPFILE_EXITINFO:
    case DROPFILE_EXITINFO_EXT:
    case DROPFILE_EXITINFO_902:
    case DROPFILE_EXITINFO_RA2:
        return exitinfo_record.identity;
    default:
        return drop_text.identity;
    }
}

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
// The file the search found that an ended call left: why it was passed
// over, for the failure report and the log.
static char passed_over[DROP_PASSED_OVER_CAP];

const char *dropfile_passed_over_note(void) { return passed_over; }

// A drop file the search found that was written longer before the start
// than the minutes left it gives: the call it describes has ended (a file
// an earlier call left, found in a directory later in the search), and its
// operator and level are not to be taken.  Nor are those of a file dated
// in the future, which no board wrote for this call.  A file named with -D
// or BBSDir is the board's own word for this call, whatever its date (the
// caller does not ask then).
bool dropfile_not_this_calls(const char *path)
{
    const DropIdentity &id = drop_identity_read();
    const long minutes = od_control.user_timelimit;
    if (!id.known) return false;
    char age[32];
    if (dropfile_is_future(id.written, call_start.start_time)) {
        dropfile_age_text(call_start.start_time, id.written, age, sizeof age);
        snprintf(passed_over, sizeof passed_over,
                 "Passed over %s, found by the search: dated %s after the start, in the future, so no "
                 "board wrote it for this call (-D or BBSDir naming it takes it)",
                 path, age);
    } else if (dropfile_is_stale(id.written, call_start.start_time, minutes)) {
        dropfile_age_text(id.written, call_start.start_time, age, sizeof age);
        snprintf(passed_over, sizeof passed_over,
                 "Passed over %s, found by the search: written %s before the start, longer ago than the %ld "
                 "minutes left it gives, so its call has ended (-D or BBSDir naming it takes it)",
                 path, age, minutes > 0 ? minutes : 0L);
    } else {
        return false;
    }
    safe_text_in_place(passed_over);
    return true;
}

// The board's file.  A file that cannot be read in full counts as none;
// the call values then stay as the command line left them.
static bool start_from_file(void)
{
    int position;
    bool named = false;
    char line_path[DROP_PATH_CAP];
    unreadable_path[0] = 0;
    passed_over[0] = 0;
    if (!dropfile_locate(call_start.path, call_start.dir, &position, line_path, &named)) return false;
    tODControl before = od_control;
    // DOOR32.SYS beside the drop file gives the line, read first: the drop
    // file's own lines are the ones kept for the write-back.
    long type = 0, handle = 0;
    const bool door32_line = line_path[0] && dropfile_door32_line(line_path, &type, &handle);
    const bool read = dropfile_read(position, call_start.path, call_start.dir);
    if (read && (named || !dropfile_not_this_calls(call_start.path))) {
        if (door32_line) dropfile_door32_use_line(type, handle);
        return true;
    }
    if (!read) {
        memcpy(unreadable_path, call_start.path, sizeof unreadable_path);
        unreadable_exitinfo = position == POS_EXITINFO;
    }
    line_use_descriptor(-1, false);   // a passed-over DOOR32.SYS names no line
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
    call_start.start_time = clock_wall();
    call_start.start_ms = clock_now_ms();
    kit_config_settle_node();
    if (!dropfile_choose_source()) {
        char detail[STARTUP_DETAIL_SIZE];
        if (passed_over[0]) {
            detail[0] = 0;
            startup_detail_add(detail, passed_over);
        } else if (unreadable_path[0]) {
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

/* ==== The log's line ==== */

const char *dropfile_kind_name(uint8_t kind)
{
    switch (kind) {
    case DROPFILE_DORINFO: return "DORINFO";
    case DROPFILE_EXITINFO: return "EXITINFO.BBS, base record";
    case DROPFILE_EXITINFO_EXT: return "EXITINFO.BBS with its extension";
    case DROPFILE_CHAIN_TXT: return "CHAIN.TXT";
    case DROPFILE_SFDOORS: return "SFDOORS.DAT form";
    case DROPFILE_CALLINFO: return "CALLINFO.BBS";
    case DROPFILE_DOOR_SYS: return "DOOR.SYS";
    case DROPFILE_DOOR_SYS_SHORT: return "DOOR.SYS, short form";
    case DROPFILE_EXITINFO_902: return "EXITINFO.BBS, QuickBBS form";
    case DROPFILE_CUSTOM: return "custom file";
    case DROPFILE_DOOR_SYS_52: return "DOOR.SYS, 52 lines";
    case DROPFILE_EXITINFO_RA2: return "EXITINFO.BBS of RemoteAccess 2";
    case DROPFILE_DOOR32: return "DOOR32.SYS";
    default: return "no drop file";
    }
}

void dropfile_log_read(void)
{
    if (passed_over[0]) od_log_write(passed_over);
    const char *path = call_start.path;
    time_t written = 0;
    bool known = false;
    if (od_control.od_info_type == DROPFILE_CUSTOM) {
        path = custom_file_opened(&written);
        known = path != nullptr;
    } else if (path[0]) {
        const DropIdentity &id = drop_identity_read();
        written = id.written;
        known = id.known;
    }
    if (!path || !path[0]) return;
    char age[32] = "?";
    const bool future = known && dropfile_is_future(written, call_start.start_time);
    if (future) dropfile_age_text(call_start.start_time, written, age, sizeof age);
    else if (known) dropfile_age_text(written, call_start.start_time, age, sizeof age);
    char line[DROP_PATH_CAP + 128];
    snprintf(line, sizeof line,
             future ? "Drop file %s read (%s), dated %s after the start: in the future"
                    : "Drop file %s read (%s), written %s before the start",
             path, dropfile_kind_name(od_control.od_info_type), age);
    od_log_write(line);
}
