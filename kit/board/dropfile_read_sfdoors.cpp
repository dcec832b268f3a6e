// The SFDOORS.DAT family (Spitfire: SFDOORS.DAT, SFMAIN.DAT, SFFILE.DAT,
// SFMESS.DAT, SFSYSOP.DAT): 32 lines, 33 to 39 optional.
#include "kit/board/dropfile_read_sfdoors.h"
#include "kit/board/dropfile_text.h"
#include "kit/board/number_text.h"

#include "kit/odkit.h"

#include <strings.h>

constexpr int SFDOORS_LINES = 32;
constexpr size_t NAME_WIDTH = 35;
constexpr size_t LOCATION_WIDTH = 25;

bool dropfile_read_sfdoors(const char *path)
{
    if (!drop_load_lines(path, false) || drop_text.count < SFDOORS_LINES) return false;
    drop_copy_name(od_control.user_name, drop_line(2), NAME_WIDTH);
    // Line 5 the rate (0 local), line 6 the COM port counted from 1.
    od_control.baud = clamp_to<uint32_t>(drop_number(drop_line(5)));
    int64_t com = drop_number(drop_line(6));
    if (od_control.baud == 0) od_control.port = -1;
    else if (com > 0) od_control.port = clamp_to<int16_t>(com - 1);
    od_control.user_timelimit = clamp_to<int16_t>(drop_number(drop_line(7)));
    // Only the first four characters count, in either case.
    od_control.user_ansi = strncasecmp(drop_line(10), "TRUE", 4) == 0;
    od_control.user_security = clamp_to<uint16_t>(drop_number(drop_line(11)));
    drop_copy_name(od_control.user_location, drop_line(32), LOCATION_WIDTH);
    od_control.od_info_type = DROPFILE_SFDOORS;
    return true;
}
