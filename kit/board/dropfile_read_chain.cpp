// CHAIN.TXT (WWIV): 30 lines; the time left is given in seconds.
#include "kit/board/dropfile_read_chain.h"
#include "kit/board/dropfile_text.h"
#include "kit/board/number_text.h"

#include "kit/odkit.h"

constexpr int CHAIN_LINES = 30;
constexpr size_t NAME_WIDTH = 35;

bool dropfile_read_chain(const char *path)
{
    if (!drop_load_lines(path, false) || drop_text.count < CHAIN_LINES) return false;
    drop_copy_name(od_control.user_handle, drop_line(2), NAME_WIDTH);
    drop_copy_name(od_control.user_name, drop_line(3), NAME_WIDTH);
    od_control.user_security = clamp_to<uint16_t>(drop_number(drop_line(11)));
    od_control.user_ansi = drop_number(drop_line(14)) != 0;
    od_control.user_timelimit = clamp_to<int16_t>(drop_number(drop_line(16)) / 60);
    // Line 15 says whether the call is remote; lines 20 and 21 give the
    // caller's rate and the COM port counted from 1.
    int64_t com = drop_number(drop_line(21));
    if (drop_number(drop_line(15)) == 0) {
        od_control.baud = 0;
        od_control.port = -1;
    } else {
        od_control.baud = clamp_to<uint32_t>(drop_number(drop_line(20)));
        if (com > 0) od_control.port = clamp_to<int16_t>(com - 1);
    }
    od_control.od_info_type = DROPFILE_CHAIN_TXT;
    return true;
}
