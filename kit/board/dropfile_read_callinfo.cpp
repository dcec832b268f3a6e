// CALLINFO.BBS (Wildcat! before 3.0): 31 lines are required.
#include "kit/board/dropfile_read_callinfo.h"
#include "kit/board/dropfile_text.h"
#include "kit/board/number_text.h"

#include "kit/odkit.h"

#include <strings.h>

constexpr int CALLINFO_LINES = 31;
constexpr size_t NAME_WIDTH = 35;
constexpr size_t LOCATION_WIDTH = 25;

// Line 2 holds a code for the caller's rate; 5 is a local call.
static const uint32_t rate_codes[] = {2400, 300, 1200, 9600, 19200};
constexpr long LOCAL_CODE = 5;

bool dropfile_read_callinfo(const char *path)
{
    if (!drop_load_lines(path, false) || drop_text.count < CALLINFO_LINES) return false;
    drop_copy_name(od_control.user_name, drop_line(1), NAME_WIDTH);
    drop_copy_name(od_control.user_location, drop_line(3), LOCATION_WIDTH);
    od_control.user_security = clamp_to<uint16_t>(drop_number(drop_line(4)));
    od_control.user_timelimit = clamp_to<int16_t>(drop_number(drop_line(5)));
    od_control.user_ansi = strncasecmp(drop_line(6), "COLOR", 5) == 0;

    int64_t code = drop_number(drop_line(2));
    int com = drop_com_number(drop_line(29));
    if (code == LOCAL_CODE) {
        od_control.baud = 0;
        od_control.port = -1;
    } else {
        od_control.baud = code >= 0 && code < LOCAL_CODE ? rate_codes[code]
                                                          : clamp_to<uint32_t>(drop_number(drop_line(31)));
        // COM2 becomes port 1; without a number above 0 the port keeps its earlier value.
        if (com > 0) od_control.port = clamp_to<int16_t>(com - 1);
    }
    od_control.od_info_type = DROPFILE_CALLINFO;
    return true;
}
