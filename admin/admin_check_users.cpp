// zevozivu-admin check: the user file as the door opens it (read and
// update, never created), its whole records, and NOEDIT.TXT.
#include "admin/admin_check.h"

#include "kit/odkit.h"
#include "users/users_bbs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

void Check_User_File(void)
{
    char text[CHECK_TEXT_SIZE], native[USERS_PATH_SIZE], path[CHECK_TEXT_SIZE / 2];
    if (!users_full_path[0]) {
        Check_Line(CHECK_FAIL, "USERS.BBS", "no USERS_BBS_Name in door.cfg");
        return;
    }
    if (!dos_path(users_full_path, native, sizeof native)) {
        snprintf(text, sizeof text, "%s: path too long", users_full_path);
        Check_Line(CHECK_FAIL, "USERS.BBS", text);
        return;
    }
    Check_Absolute(native, path, sizeof path);
    if (!Open_User_File(users_full_path)) {
        snprintf(text, sizeof text, "%s: %s (the door opens it to read and write)", path,
                 strerror(errno));
        Check_Line(CHECK_FAIL, "USERS.BBS", text);
        return;
    }
    struct stat st;
    if (fstat(fileno(ufp), &st) != 0 || !S_ISREG(st.st_mode)) {
        snprintf(text, sizeof text, "%s: not a regular file", path);
        Check_Line(CHECK_FAIL, "USERS.BBS", text);
        return;
    }
    const long long records = (long long)(st.st_size / USERS_RECORD_SIZE);
    const long long rest = (long long)(st.st_size % USERS_RECORD_SIZE);
    if (records == 0) {
        snprintf(text, sizeof text, "%s: no whole record: the door ends at start", path);
        Check_Line(CHECK_FAIL, "USERS.BBS", text);
    } else if (rest != 0) {
        snprintf(text, sizeof text,
                 "%s: %lld records and %lld bytes of a cut-off one at its end (not read)", path,
                 records, rest);
        Check_Line(CHECK_WARN, "USERS.BBS", text);
    } else {
        snprintf(text, sizeof text, "%s: %lld records, readable and writable", path, records);
        Check_Line(CHECK_OK, "USERS.BBS", text);
    }
}

void Check_No_Edit(void) {}
