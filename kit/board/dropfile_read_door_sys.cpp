// DOOR.SYS in its full form (31 to 52 lines, first line "COMn:") and its
// five-line short form (name, port, speed, minutes, graphics).
#include "kit/board/dropfile_read_door_sys.h"
#include "kit/board/dropfile_text.h"
#include "kit/board/number_text.h"

#include "kit/odkit.h"

#include <strings.h>

constexpr int FULL_LINES = 31;
constexpr int SYSOP_ALIAS_LINES = 36;   // lines 32 to 36 come together
constexpr int FULL_52_LINES = 52;
constexpr int SHORT_LINES = 5;
constexpr size_t NAME_WIDTH = 35;
constexpr size_t LOCATION_WIDTH = 25;
constexpr size_t SYSOP_WIDTH = 39;

bool drop_door_sys_full_form(const char *first, size_t length)
{
    return length >= 5 && strncasecmp(first, "COM", 3) == 0 && first[3] != 0 && first[4] == ':';
}

// The file's own bytes of line 1 decide, not its text in GB2312: a UTF-8
// sequence read as one '?' would move the colon, and a write-back can
// change which charset the file is read in (its changed lines may have held
// the only bytes that were no UTF-8), so the text could make the file
// written back another kind.
static bool full_form(void)
{
    if (drop_text.count < 1) return false;
    const DropLine &l = drop_text.line[0];
    return drop_door_sys_full_form(drop_text.raw + l.start, l.length);
}

static void set_port(int number)
{
    if (number <= 0) {
        od_control.baud = 0;   // port 0: a local call
        od_control.port = -1;
    } else {
        od_control.port = clamp_to<int16_t>(int64_t{number} - 1);
    }
}

static bool read_full(void)
{
    if (drop_text.count < FULL_LINES) return false;
    od_control.baud = clamp_to<uint32_t>(drop_number(drop_line(2)));
    set_port(drop_com_number(drop_line(1)));
    drop_copy_name(od_control.user_name, drop_line(10), NAME_WIDTH);
    drop_copy_name(od_control.user_location, drop_line(11), LOCATION_WIDTH);
    od_control.user_security = clamp_to<uint16_t>(drop_number(drop_line(15)));
    od_control.user_timelimit = clamp_to<int16_t>(drop_number(drop_line(19)));
    od_control.user_ansi = strncasecmp(drop_line(20), "GR", 2) == 0;
    if (drop_text.count >= SYSOP_ALIAS_LINES) {
        drop_copy_name(od_control.sysop_name, drop_line(35), SYSOP_WIDTH);
        drop_copy_name(od_control.user_handle, drop_line(36), NAME_WIDTH);
    }
    od_control.od_info_type = drop_text.count >= FULL_52_LINES ? DROPFILE_DOOR_SYS_52 : DROPFILE_DOOR_SYS;
    return true;
}

static bool read_short(void)
{
    if (drop_text.count < SHORT_LINES) return false;
    drop_copy_name(od_control.user_name, drop_line(1), NAME_WIDTH);
    od_control.baud = clamp_to<uint32_t>(drop_number(drop_line(3)));
    set_port(clamp_to<int>(drop_number(drop_line(2))));
    od_control.user_timelimit = clamp_to<int16_t>(drop_number(drop_line(4)));
    od_control.user_ansi = drop_line(5)[0] == 'G' || drop_line(5)[0] == 'g';
    od_control.od_info_type = DROPFILE_DOOR_SYS_SHORT;
    return true;
}

bool dropfile_read_door_sys(const char *path)
{
    if (!drop_load_lines(path, true)) return false;
    return full_form() ? read_full() : read_short();
}
