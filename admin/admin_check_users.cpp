// zevozivu-admin check: the user file as the door opens it (read and
// update, never created), its whole records, and NOEDIT.TXT.
#include "admin/admin_check_users.h"

#include "kit/odkit.h"
#include "users/noedit.h"
#include "users/noedit_check.h"
#include "users/noedit_open.h"
#include "users/users_bbs.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// Tests the user file, then NOEDIT.TXT, through the door's own opening functions, so that the
// findings match what a start would meet. Check_User_File has to run first: when it returns true
// it leaves ufp open, and its result tells Check_No_Edit whether names can be compared. The list's
// own handles are closed again after the comparison. Damage the door can live with, such as a
// cut-off last record, is a warning and still counts as usable.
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
    // Done before the opening, so that no other call comes between a failed open and the reading
    // of errno.
    Check_Absolute(native, path, sizeof path);
    if (!Open_User_File(users_full_path)) {
        snprintf(text, sizeof text, "%s: %s (the door opens it to read and write)", path,
                 strerror(errno));
        Check_Line(CHECK_FAIL, "USERS.BBS", text);
        return false;
    }
    struct stat st;
    // Asks the open handle rather than the path, so type and size belong to the very file that was
    // opened.
    if (fstat(fileno(ufp), &st) != 0 || !S_ISREG(st.st_mode)) {
        snprintf(text, sizeof text, "%s: not a regular file", path);
        Check_Line(CHECK_FAIL, "USERS.BBS", text);
        return false;
    }
    // Whole records by integer division: a file of three records and 10 bytes more gives records 3
    // and rest 10. An empty file, or one shorter than a record, gives 0 and fails below.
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

// Appends to text (cap bytes, used of them taken), cut where it ends.
static void append(char *text, size_t cap, int *used, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
static void append(char *text, size_t cap, int *used, const char *format, ...)
{
    if (*used < 0 || (size_t)*used >= cap) return;
    va_list values;
    va_start(values, format);
    *used += vsnprintf(text + *used, cap - (size_t)*used, format, values);
    va_end(values);
}

// Appends quoted names of the list, "..." when there are more than shown.
static void append_names(char *text, size_t cap, int *used, const char (*names)[NOEDIT_NAME_TEXT], int shown,
                         int count)
{
    for (int i = 0; i < shown; i++) append(text, cap, used, "%s \"%s\"", i ? "," : "", names[i]);
    if (count > shown) append(text, cap, used, " ...");
}

// The comparison with the user file, after the list's own words in text
// (cap bytes, used of them taken); CHECK_WARN when a name protects nobody.
static Check_Verdict compare_names(char *text, size_t cap, int used)
{
    No_Edit_Check result;
    FILE *const lists[] = {nfp, nfp_other};
    Check_No_Edit_Names(lists, 2, &result);
    if (result.missing == 0 && result.blanked == 0) append(text, cap, &used, ", each a user's");
    if (result.missing > 0) {
        append(text, cap, &used, ", %d in no record (protecting nobody):", result.missing);
        append_names(text, cap, &used, result.missing_name, result.shown, result.missing);
    }
    if (result.blanked > 0) {
        // A blank is part of the name the line gives: such a line protects
        // nobody, though it looks like the user's name.
        append(text, cap, &used, ", %d equal to a user's name but for blanks at its ends (protecting nobody):",
               result.blanked);
        append_names(text, cap, &used, result.blanked_name, result.blanked_shown, result.blanked);
    }
    if (result.too_many) append(text, cap, &used, " (only the first ones looked for)");
    return result.missing || result.blanked || result.too_many ? CHECK_WARN : CHECK_OK;
}

void Check_No_Edit(bool compare)
{
    static const char List_Name[] = "NOEDIT.TXT";
    char text[CHECK_TEXT_SIZE];
    // The door's own finding and opening: the same verdict as its start.
    Open_No_Edit_List();
    Describe_No_Edit_List(text, sizeof text);
    Check_Verdict verdict = CHECK_OK;
    switch (No_Edit_List.found) {
    case NOEDIT_NONE:
        verdict = CHECK_WARN;
        break;
    case NOEDIT_UNTRUSTED: {
        char refusal[CHECK_TEXT_SIZE + 32];
        snprintf(refusal, sizeof refusal, "the door does not start: %s", text);
        safe_text_copy(text, sizeof text, refusal);
        verdict = CHECK_FAIL;
        break;
    }
    case NOEDIT_UNREADABLE:
        verdict = CHECK_FAIL;
        break;
    default: {
        if (No_Edit_List.reading == OD_TEXT_BOTH) verdict = CHECK_WARN;
        // The user file's own line says what is wrong with it when it
        // cannot be compared.
        const int used = (int)strlen(text);
        if (!compare) snprintf(text + used, sizeof text - (size_t)used, ", not compared with the user file");
        else if (compare_names(text, sizeof text, used) == CHECK_WARN) verdict = CHECK_WARN;
        break;
    }
    }
    Close_No_Edit_List();
    Check_Line(verdict, List_Name, text);
}
