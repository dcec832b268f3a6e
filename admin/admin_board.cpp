// The board as zevozivu-admin finds it; see admin_board.h.
#include "admin/admin_board.h"

#include "admin/admin_print.h"
#include "kit/odkit.h"
#include "notice/notice_base.h"
#include "notice/notice_settings.h"

#include <cstdio>
#include <unistd.h>

// Turns a failed configuration read, directory change or base path into one message and a 0, so
// that a command can stop at once. Admin_Open_Board has to succeed before Admin_Base_Path is
// called: the second tests JamName as it stands and reads no configuration itself.
constexpr size_t CWD_SIZE = 512;

int Admin_Open_Board(void)
{
    char line[ADMIN_LINE_SIZE];
    const int status = od_board_read_config();
    if (status == OD_CONFIG_UNOPENED) {
        snprintf(line, sizeof line, "%s: cannot be opened", od_control.od_config_filename);
        Admin_Say(line);
        return 0;
    }
    if (status == OD_CONFIG_UNTRUSTED) {
        snprintf(line, sizeof line, "%s", od_config_refusal());
        Admin_Say(line);
        return 0;
    }
    if (status == OD_CONFIG_ABSENT) {
        char cwd[CWD_SIZE];
        snprintf(line, sizeof line,
                 "no door.cfg in %s (run in the door's directory, or give -C FILE)",
                 getcwd(cwd, sizeof cwd) ? cwd : ".");
        Admin_Say(line);
        return 0;
    }
    // Entered last: door.cfg's own name, and the directory shown when it is absent, count from the
    // start directory. After a 1 the process stays in DoorDir.
    if (!od_board_enter_door_dir()) {
        Admin_Say("DoorDir in door.cfg names a directory that cannot be entered");
        return 0;
    }
    return 1;
}

int Admin_Base_Path(char *out, unsigned cap)
{
    char line[ADMIN_LINE_SIZE];
    if (!JamName[0]) {
        Admin_Say("no JAMName in door.cfg");
        return 0;
    }
    if (!Notice_Base_Path(out, cap)) {
        snprintf(line, sizeof line, "JAMName %s: path too long", JamName);
        Admin_Say(line);
        return 0;
    }
    return 1;
}
