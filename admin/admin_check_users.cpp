// zevozivu-admin check: the user file as the door opens it (read and
// update, never created), its whole records, and NOEDIT.TXT.
#include "admin/admin_check.h"

#include "kit/odkit.h"
#include "users/noedit_check.h"
#include "users/users_bbs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

bool Check_User_File(void)
{
    char text[CHECK_TEXT_SIZE], native[USERS_PATH_SIZE], path[CHECK_TEXT_SIZE / 2];
    if (!users_full_path[0]) {
        Check_Line(CHECK_FAIL, "USERS.BBS", "no USERS_BBS_Name in door.cfg");
        return false;
    }
    if (!dos_path(users_full_path, native, sizeof native)) {
        snprintf(text, sizeof text, "%s: path too long", users_full_path);
        Check_Line(CHECK_FAIL, "USERS.BBS", text);
        return false;
    }
    Check_Absolute(native, path, sizeof path);
    if (!Open_User_File(users_full_path)) {
        snprintf(text, sizeof text, "%s: %s (the door opens it to read and write)", path,
                 strerror(errno));
        Check_Line(CHECK_FAIL, "USERS.BBS", text);
        return false;
    }
    struct stat st;
    if (fstat(fileno(ufp), &st) != 0 || !S_ISREG(st.st_mode)) {
        snprintf(text, sizeof text, "%s: not a regular file", path);
        Check_Line(CHECK_FAIL, "USERS.BBS", text);
        return false;
    }
    const long long records = (long long)(st.st_size / USERS_RECORD_SIZE);
    const long long rest = (long long)(st.st_size % USERS_RECORD_SIZE);
    if (records == 0) {
        snprintf(text, sizeof text, "%s: no whole record: the door ends at start", path);
        Check_Line(CHECK_FAIL, "USERS.BBS", text);
        return false;
    }
    if (rest != 0) {
        snprintf(text, sizeof text,
                 "%s: %lld records and %lld bytes of a cut-off one at its end (not read)", path,
                 records, rest);
        Check_Line(CHECK_WARN, "USERS.BBS", text);
    } else {
        snprintf(text, sizeof text, "%s: %lld records, readable and writable", path, records);
        Check_Line(CHECK_OK, "USERS.BBS", text);
    }
    return true;
}

void Check_No_Edit(bool compare)
{
    static const char List_Name[] = "NOEDIT.TXT";
    char text[CHECK_TEXT_SIZE], path[CHECK_TEXT_SIZE / 4], note[CHECK_TEXT_SIZE / 2];
    Check_Absolute(List_Name, path, sizeof path);
    struct stat st;
    if (lstat(List_Name, &st) != 0) {
        snprintf(text, sizeof text, "%s: not there: every user's level can be changed", path);
        Check_Line(CHECK_WARN, List_Name, text);
        return;
    }
    if (!od_settings_file_trusted(List_Name, note, sizeof note)) {
        snprintf(text, sizeof text, "the door does not start: %s", note);
        Check_Line(CHECK_FAIL, List_Name, text);
        return;
    }
    FILE *list = od_fopen_text(List_Name);
    if (!list) {
        snprintf(text, sizeof text, "%s: %s", path, strerror(errno));
        Check_Line(CHECK_FAIL, List_Name, text);
        return;
    }
    No_Edit_Check result;
    FILE *const lists[] = {list};
    if (compare) Check_No_Edit_Names(lists, 1, &result);
    fclose(list);
    if (!compare) {
        // The user file's own line says what is wrong with it.
        snprintf(text, sizeof text, "%s: not compared with the user file", path);
        Check_Line(CHECK_OK, List_Name, text);
        return;
    }
    if (result.missing == 0) {
        snprintf(text, sizeof text, "%s: %d names, each a user's", path, result.names);
        Check_Line(result.too_many ? CHECK_WARN : CHECK_OK, List_Name, text);
        return;
    }
    int used = snprintf(text, sizeof text, "%s: %d names, %d in no record (protecting nobody):", path,
                        result.names, result.missing);
    for (int i = 0; i < result.shown && used > 0 && (size_t)used < sizeof text; i++)
        used += snprintf(text + used, sizeof text - (size_t)used, "%s \"%s\"", i ? "," : "",
                         result.missing_name[i]);
    if (result.missing > result.shown && used > 0 && (size_t)used < sizeof text)
        snprintf(text + used, sizeof text - (size_t)used, " ...");
    Check_Line(CHECK_WARN, List_Name, text);
}
