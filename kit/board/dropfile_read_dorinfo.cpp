// The DORINFO file (DORINFO1.DEF, DORINFOn.DEF): 12 lines of board, sysop,
// line and caller.
#include "kit/board/dropfile_read_dorinfo.h"
#include "kit/board/dropfile_text.h"
#include "kit/board/number_text.h"

#include "kit/board/name_case.h"
#include "kit/odkit.h"

#include <cstring>

constexpr int DORINFO_LINES = 12;
constexpr size_t USER_PART = 17;     // first and last name of the caller
constexpr size_t SYSOP_PART = 19;    // first and last name of the sysop
constexpr size_t SYSTEM_NAME_WIDTH = 39;
constexpr size_t LOCATION_WIDTH = 25;

// first, then a space and last when last is not empty, each cut to part
// bytes; brought to name case.
static void join_name(char *dst, const char *first, const char *last, size_t part)
{
    drop_copy(dst, first, part);
    if (last[0]) {
        size_t n = strlen(dst);
        dst[n] = ' ';
        drop_copy(dst + n + 1, last, part);
    }
    name_case(dst);
}

bool dropfile_read_dorinfo(const char *path)
{
    if (!drop_load_lines(path, false) || drop_text.count < DORINFO_LINES) return false;

    drop_copy(od_control.system_name, drop_line(1), SYSTEM_NAME_WIDTH);
    join_name(od_control.sysop_name, drop_line(2), drop_line(3), SYSOP_PART);
    join_name(od_control.user_name, drop_line(7), drop_line(8), USER_PART);
    drop_copy_name(od_control.user_location, drop_line(9), LOCATION_WIDTH);

    od_control.baud = clamp_to<uint32_t>(drop_number(drop_line(5)));
    int com = drop_com_number(drop_line(4));
    if (com == 0) {
        od_control.baud = 0;   // COM0: a local call
        od_control.port = -1;
    } else if (com > 0) {
        od_control.port = clamp_to<int16_t>(com - 1);
    }
    od_control.user_ansi = drop_line(10)[0] != '0';
    od_control.user_security = clamp_to<uint16_t>(drop_number(drop_line(11)));
    od_control.user_timelimit = clamp_to<int16_t>(drop_number(drop_line(12)));
    od_control.od_info_type = DROPFILE_DORINFO;
    return true;
}
