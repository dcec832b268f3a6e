// zevozivu-admin new-base [PATH]: an empty JAM base at PATH, or at the base
// door.cfg names (JAMName) when no PATH is given.  A base that is there, or
// any one of its files, is never touched.
#include "admin/admin.h"

#include "admin/admin_board.h"
#include "admin/admin_print.h"
#include "kit/odkit.h"
#include "notice/jam_create.h"

#include <cstdio>

constexpr unsigned PATH_SIZE = 128;   // as the notice base's path (JAMName: 79 bytes)

int Admin_New_Base(const AdminArgs &args)
{
    char base[PATH_SIZE], line[ADMIN_LINE_SIZE];
    if (args.count == 1) {
        // The board's DOS form is understood here as in door.cfg.
        if (!dos_path(args.arg[0], base, sizeof base)) return Admin_Refuse("PATH: too long");
    } else if (!Admin_Open_Board() || !Admin_Base_Path(base, sizeof base)) {
        return ADMIN_REFUSED;
    }
    char why[JAM_CHECK_TEXT_SIZE];
    if (!Jam_Create_Base(base, why)) {
        snprintf(line, sizeof line, "%s: no base made", why);
        return Admin_Refuse(line);
    }
    snprintf(line, sizeof line, "%s: empty JAM base made (.jhr .jdt .jdx .jlr, mode %04o)", base,
             JAM_NEW_BASE_MODE);
    Admin_Print_Line(line);
    return ADMIN_DONE;
}
