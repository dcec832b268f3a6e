// zevozivu-admin check: the lines, and the items in the order the door
// meets them at its start; see admin_check.h.
#include "admin/admin_check.h"

#include "admin/admin_check_base.h"
#include "admin/admin_check_line.h"
#include "admin/admin_check_users.h"

#include "admin/admin.h"
#include "admin/admin_print.h"
#include "kit/odkit.h"
#include "notice/door_dir.h"

#include <cstdio>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

/* ==== The configuration file ==== */

bool Check_Config(int config_status)
{
    char text[CHECK_TEXT_SIZE], cwd[CHECK_CWD_SIZE];
    // A false return ends the whole check after this one line. No path has been settled on here,
    // so the line shows the configured file name as it stands.
    if (config_status == OD_CONFIG_UNOPENED) {
        snprintf(text, sizeof text, "%s: cannot be opened: the door does not start",
                 od_control.od_config_filename);
        Check_Line(CHECK_FAIL, "door.cfg", text);
        return false;
    }
    if (config_status == OD_CONFIG_UNTRUSTED) {
        snprintf(text, sizeof text, "the door does not start: %s", od_config_refusal());
        Check_Line(CHECK_FAIL, "door.cfg", text);
        return false;
    }
    // An absent file returns true although its line is FAIL: the door does start without one, so
    // the later items are still checked, and the FAIL already fixes the exit status at 1.
    if (config_status == OD_CONFIG_ABSENT) {
        snprintf(text, sizeof text,
                 "not found in %s: the door starts with no user file and ends at once",
                 getcwd(cwd, sizeof cwd) ? cwd : ".");
        Check_Line(CHECK_FAIL, "door.cfg", text);
        return true;
    }
    // path is half of text so that a full line fits: at most 383 bytes of path, 127 of owner and
    // mode and some 30 of fixed words stay below 768.
    char path[CHECK_TEXT_SIZE / 2], who[128];
    Check_Absolute(od_config_path(), path, sizeof path);
    struct stat st;
    // The configuration was read before this stat, so a file removed in between costs only its
    // owner and mode; the check goes on with the settings read.
    if (stat(od_config_path(), &st) != 0) {
        snprintf(text, sizeof text, "%s: gone while read", path);
        Check_Line(CHECK_FAIL, "door.cfg", text);
        return true;
    }
    Check_Owner_Mode(st, who, sizeof who);
    // Nothing here tests who may write the file: the closing words rest on the OD_CONFIG_UNTRUSTED
    // branch having returned above, so this must stay after it.
    snprintf(text, sizeof text, "%s, %s: no one else may write it", path, who);
    Check_Line(CHECK_OK, "door.cfg", text);
    return true;
}

/* ==== The log and the door's directory ==== */

void Check_Log(void)
{
    char why[CHECK_TEXT_SIZE];
    // The door runs without a log it cannot open: a warning, not a fault.
    const int usable = od_log_check(why, sizeof why);
    Check_Line(usable ? CHECK_OK : CHECK_WARN, "log", why);
}

void Check_Door_Dir(bool entered)
{
    char text[CHECK_TEXT_SIZE], cwd[CHECK_CWD_SIZE], why[DOOR_DIR_TEXT_SIZE];
    if (!entered) {
        Check_Line(CHECK_FAIL, "door directory",
                   "DoorDir in door.cfg names a directory that cannot be entered");
        return;
    }
    // As the door's start checks it: a file made there and removed.
    if (!Door_Dir_Writable(why)) {
        // The cause is cut at 600 bytes so that the 99 bytes of fixed words after it, which tell
        // the consequence, still fit in the 768 of text.
        snprintf(text, sizeof text, "%.600s: no notice files or intent records can be written, so "
                                    "only the operator's own level can be changed",
                 why);
        Check_Line(CHECK_FAIL, "door directory", text);
        return;
    }
    snprintf(text, sizeof text, "%s: writable", getcwd(cwd, sizeof cwd) ? cwd : ".");
    Check_Line(CHECK_OK, "door directory", text);
}

/* ==== The drop file ==== */

void Check_Drop_File(void)
{
    tODDropProbe probe;
    od_probe_drop_file(&probe);
    char text[CHECK_TEXT_SIZE], values[CHECK_TEXT_SIZE / 2], path[CHECK_TEXT_SIZE / 4];
    Check_Absolute(probe.path, path, sizeof path);
    // values is filled for these two results only; the other cases must not print it.
    if (probe.found == OD_DROP_TAKEN || probe.found == OD_DROP_PASSED_OVER)
        snprintf(values, sizeof values, "%s (%s), %s %s%s: operator %s, level %u, %d minutes left",
                 path, probe.kind, probe.future ? "dated" : "written", probe.age[0] ? probe.age : "?",
                 probe.future ? " ahead, in the future" : " ago", probe.user_name,
                 (unsigned)probe.security, (int)probe.minutes);
    switch (probe.found) {
    case OD_DROP_TAKEN:
        Check_Line(CHECK_OK, "drop file", values);
        break;
    case OD_DROP_PASSED_OVER:
        snprintf(text, sizeof text, "%s: the door passes it over (%s)", values,
                 probe.future ? "no board wrote it for this call" : "its call has ended");
        Check_Line(CHECK_WARN, "drop file", text);
        break;
    case OD_DROP_UNREADABLE:
        snprintf(text, sizeof text, "%s: found, but not readable in full (a start on it fails)",
                 path);
        Check_Line(CHECK_WARN, "drop file", text);
        break;
    case OD_DROP_NONE:
        snprintf(text, sizeof text, "none now (the board writes one for each call): %s", probe.note);
        Check_Line(CHECK_OK, "drop file", text);
        break;
    // A result not named above ends here as ok with the probe's own note, so a new result that is
    // a fault needs its own case.
    default:
        Check_Line(CHECK_OK, "drop file", probe.note);
        break;
    }
}

/* ==== The whole check ==== */

int Admin_Check(const AdminArgs &)
{
    // A configuration the door would not read stops it before anything
    // else: nothing more to check.
    if (!Check_Config(od_board_read_config())) return ADMIN_REFUSED;
    // The log's path counts from the start directory, so this must run before the move to DoorDir
    // two steps below.
    Check_Log();
    Check_Drop_File();
    // The argument makes the move itself, and the items below then run in the directory it leaves
    // current. They run even when the move failed.
    Check_Door_Dir(od_board_enter_door_dir());
    // Check_User_File runs first, as the argument: it leaves ufp open, and its result decides
    // whether the list's names are compared with the records.
    Check_No_Edit(Check_User_File());
    Check_Notice_Base();
    Check_Intents();
    // Warnings do not count: a run with three warn lines and no FAIL still returns 0.
    return Check_Failures() ? ADMIN_REFUSED : ADMIN_DONE;
}
