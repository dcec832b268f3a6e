// zevozivu-admin check: the user file as the door opens it (read and
// update, never created), its whole records, and NOEDIT.TXT.
#include "admin/admin_check_users.h"

#include "kit/odkit.h"
#include "users/noedit.h"
#include "users/noedit_check.h"
#include "users/users_bbs.h"

#include <cerrno>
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

void Check_No_Edit(bool compare)
{
    static const char List_Name[] = "NOEDIT.TXT";
    char text[CHECK_TEXT_SIZE], path[CHECK_TEXT_SIZE / 4], note[CHECK_TEXT_SIZE / 2];
    Check_Absolute(List_Name, path, sizeof path);
    struct stat st;
    // lstat does not follow links, so a link to nowhere counts as present and goes on to the trust
    // test instead of being reported as no list.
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
    // The door's own opening: both readings of a list that reads both ways.
    const int reading = od_text_file_reading(List_Name);
    char refusal[CHECK_TEXT_SIZE / 2];
    Open_No_Edit_List(refusal, sizeof refusal);
    // The refusal may be empty, in which case the colon before it is left out too.
    if (!nfp || reading == OD_TEXT_UNREADABLE) {
        snprintf(text, sizeof text, "%s: cannot be read%s%s", path, refusal[0] ? ": " : "", refusal);
        Check_Line(CHECK_FAIL, List_Name, text);
        return;
    }
    // Filled only when compare is set; the !compare branch below comes first so that the unset
    // fields are not read.
    No_Edit_Check result;
    FILE *const lists[] = {nfp, nfp_other};
    if (compare) Check_No_Edit_Names(lists, 2, &result);
    fclose(nfp);
    if (nfp_other) fclose(nfp_other);
    // Cleared so that no later code finds a handle that has been closed.
    nfp = nfp_other = nullptr;

    // One line: how it reads, then how its names compare (the user file's
    // own line says what is wrong with it when it cannot be compared).
    Check_Verdict verdict = CHECK_OK;
    // Counts what snprintf wanted to write, which can pass the end of text. The path is at most
    // 191 bytes and the wording up to the names is short, so only the names need a bounds test.
    int used = snprintf(text, sizeof text, "%s: ", path);
    if (reading == OD_TEXT_BOTH) {
        verdict = CHECK_WARN;
        used += snprintf(text + used, sizeof text - (size_t)used,
                         "reads both as GB2312 and as UTF-8, a name in either reading protected (a "
                         "byte-order mark, or FileCharset in door.cfg, says which it is)");
    } else {
        used += snprintf(text + used, sizeof text - (size_t)used, "read as %s",
                         reading == OD_TEXT_UTF8 ? "UTF-8" : "GB2312");
    }
    if (!compare) {
        snprintf(text + used, sizeof text - (size_t)used, ", not compared with the user file");
    } else if (result.missing == 0) {
        snprintf(text + used, sizeof text - (size_t)used, ", %d names, each a user's%s", result.names,
                 result.too_many ? " (only the first ones looked for)" : "");
        // Names beyond the ones looked for may belong to nobody, so a clean result over a part of
        // the list is still a warning.
        if (result.too_many) verdict = CHECK_WARN;
    } else {
        verdict = CHECK_WARN;
        used += snprintf(text + used, sizeof text - (size_t)used,
                         ", %d names, %d in no record (protecting nobody):", result.names, result.missing);
        // Stops once text is full, since the remaining size would otherwise wrap round to a huge
        // number. Two missing names A and B come out as "A", "B", the comma standing before each
        // name but the first.
        for (int i = 0; i < result.shown && used > 0 && (size_t)used < sizeof text; i++)
            used += snprintf(text + used, sizeof text - (size_t)used, "%s \"%s\"", i ? "," : "",
                             result.missing_name[i]);
        // More names are missing than were kept in missing_name: with 12 missing and 5 shown, the
        // five are followed by the dots.
        if (result.missing > result.shown && used > 0 && (size_t)used < sizeof text)
            snprintf(text + used, sizeof text - (size_t)used, " ...");
    }
    Check_Line(verdict, List_Name, text);
}
