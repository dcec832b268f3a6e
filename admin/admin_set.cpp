// zevozivu-admin set NAME LEVEL --operator NAME [--reason TEXT]: the door's
// level change of another user, run through the same transaction
// (level_transaction.h) with the door's settings.  Everything that can
// refuse the change is asked first, so that a refusal leaves every file as
// it was, the log too; only then is the log opened (its heading and an
// entry naming the operator, as a call's) and the change run, which logs
// its own line.  A change of the operator's own record needs no notice and
// is the door's, at the end of a call: refused here.
#include "admin/admin.h"

#include "admin/admin_board.h"
#include "admin/admin_print.h"
#include "kit/odkit.h"
#include "notice/door_dir.h"
#include "notice/level_change.h"
#include "notice/level_settle.h"
#include "notice/level_transaction.h"
#include "notice/notice_base.h"
#include "notice/notice_text.h"
#include "users/noedit.h"
#include "users/noedit_open.h"
#include "users/search.h"
#include "users/users_bbs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

constexpr size_t NAME_SIZE = USER_NAME_MAX + 1;
constexpr size_t NOTE_SIZE = 768;
static_assert(sizeof od_control.user_name == NAME_SIZE, "the operator's name is the call's");
static const char Entering_Text[] = "%s running zevozivu-admin set";

// 1 when text holds printable ASCII and whole GB2312 characters only, as
// the door's edit fields take and its screens and notices show; else 0,
// said for what.
static int whole_characters(const char *what, const char *text)
{
    for (const char *at = text; *at; at += safe_text_char(at)) {
        if (safe_text_char(at) == 0) {
            char line[ADMIN_LINE_SIZE];
            snprintf(line, sizeof line, "%s: a control character, or a byte of no whole character", what);
            Admin_Say(line);
            return 0;
        }
    }
    return 1;
}

// The reason as the door's edit field takes it: printable ASCII and whole
// GB2312 characters, up to REASON_MAX bytes.
static int reason_argument(const AdminArgs &args, char *reason)
{
    reason[0] = 0;
    if (!args.reason) return 1;
    char typed[ADMIN_LINE_SIZE / 4];
    if (!Admin_Text_Argument("reason", args.reason, typed, sizeof typed) || !whole_characters("reason", typed))
        return 0;
    char line[ADMIN_LINE_SIZE];
    if (strlen(typed) > REASON_MAX) {
        snprintf(line, sizeof line, "reason \"%s\": longer than %zu bytes in GB2312", typed, REASON_MAX);
        Admin_Say(line);
        return 0;
    }
    memcpy(reason, typed, strlen(typed) + 1);
    return 1;
}

// The operator as a call could have him: a name of at most USER_NAME_MAX
// bytes in GB2312, not empty, of whole characters (it is the notice's
// sender and stands in its text and the log, where a control byte would
// reach every reader's terminal).
static int operator_argument(const AdminArgs &args, char *op)
{
    if (!Admin_Text_Argument("operator", args.operator_name, op, NAME_SIZE) || !whole_characters("operator", op))
        return 0;
    if (op[0] == 0) {
        Admin_Say("operator: an empty name");
        return 0;
    }
    return 1;
}

// The record of the user named, as the door compares names (byte for
// byte); refused when none holds it, or more than one.
static int32_t user_position(const char *name)
{
    char line[ADMIN_LINE_SIZE], alike_name[NAME_SIZE];
    int same, alike;
    const int32_t pos = Find_User_Named(name, &same, &alike, alike_name);
    if (same == 1) return pos;
    if (same > 1) {
        snprintf(line, sizeof line, "%d records of USERS.BBS are named %s: the name does not say which",
                 same, name);
    } else if (alike > 0) {
        snprintf(line, sizeof line, "no user named %s in USERS.BBS (%s is: letter case counts)", name,
                 alike_name);
    } else {
        snprintf(line, sizeof line, "no user named %s in USERS.BBS", name);
    }
    Admin_Say(line);
    return -1;
}

// NOEDIT.TXT as the door finds and opens it, into nfp (and nfp_other, a
// list that reads both ways); refused when others may write it (the door
// would not start on it) or when it is there but cannot be read (the door
// would change nobody's level).  No list protects nobody.
static int open_protected_list(void)
{
    Open_No_Edit_List();
    if (!No_Edit_All) return 1;
    char text[NOTE_SIZE], line[ADMIN_LINE_SIZE];
    Describe_No_Edit_List(text, sizeof text);
    snprintf(line, sizeof line, "NOEDIT.TXT: %s: nothing changed", text);
    Admin_Say(line);
    return 0;
}

// An intent record an earlier run on this node left is settled first, as
// the door's start settles it: this change's own record would replace it.
static int settle_left_intent(const Level_Settings &settings)
{
    Settle_Report report;
    const Settle_Outcome outcome = Settle_Intent(settings.node, settings, true, &report);
    if (outcome != SETTLE_LEFT) return 1;
    char line[ADMIN_LINE_SIZE];
    snprintf(line, sizeof line,
             "LEVELINT.%d, left by an earlier run, could not be settled (see the log): nothing changed",
             settings.node);
    Admin_Say(line);
    return 0;
}

static const char *status_text(Level_Status status)
{
    switch (status) {
    case LEVEL_CHANGED: return "changed";
    case LEVEL_PROTECTED: return "the user is protected (NOEDIT.TXT)";
    case LEVEL_OUT_OF_RANGE: return "the level is not 1 to 255";
    case LEVEL_RECORD_MISSING: return "the record is gone or holds another user now";
    case LEVEL_BASE_MISSING: return "the notice base could not be opened";
    case LEVEL_LOCK_NOT_HAD: return "the notice base's lock was not had in time";
    case LEVEL_BASE_DAMAGED: return "the notice base's records do not hold together";
    case LEVEL_POST_FAILED: return "a write of the notice failed and was undone";
    case LEVEL_NOTICE_FILE: return "the notice's text file could not be written";
    case LEVEL_INTENT_FILE: return "the intent record could not be written";
    case LEVEL_INTENT_LEFT: return "an earlier change on this node is not settled (see the log)";
    case LEVEL_WRITE_BACK_FAILED: return "the record could not be written";
    }
    return "?";
}

int Admin_Set(const AdminArgs &args)
{
    char name[NAME_SIZE], op[NAME_SIZE], reason[REASON_MAX + 1], line[ADMIN_LINE_SIZE];
    if (!Admin_Text_Argument("user name", args.arg[0], name, sizeof name) ||
        !operator_argument(args, op) ||
        !reason_argument(args, reason))
        return ADMIN_REFUSED;
    const int32_t level = Level_From_Text(args.arg[1]);
    if (level < 1 || level > 255) {
        snprintf(line, sizeof line, "level %.20s: a whole number from 1 to 255 is a level", args.arg[1]);
        return Admin_Refuse(line);
    }
    if (strcmp(name, op) == 0) {
        snprintf(line, sizeof line,
                 "%s is the operator: one's own level is the door's to change, at the end of a call",
                 name);
        return Admin_Refuse(line);
    }
    if (!Admin_Open_Board()) return ADMIN_REFUSED;
    if (!Open_User_File(users_full_path)) {
        snprintf(line, sizeof line, "USERS.BBS %s: %s",
                 users_full_path[0] ? users_full_path : "(no USERS_BBS_Name)", strerror(errno));
        return Admin_Refuse(line);
    }
    const int32_t pos = user_position(name);
    if (pos < 0 || !open_protected_list()) return ADMIN_REFUSED;
    if (Find_NO_Edit(name)) {
        snprintf(line, sizeof line, "%s is protected (NOEDIT.TXT): nothing changed", name);
        return Admin_Refuse(line);
    }
    char why[JAM_CHECK_TEXT_SIZE];
    if (!Notice_Base_Usable(why)) {
        snprintf(line, sizeof line, "notice base not usable, %s: nothing changed", why);
        return Admin_Refuse(line);
    }
    char dir_why[DOOR_DIR_TEXT_SIZE];
    if (!Door_Dir_Writable(dir_why)) {
        snprintf(line, sizeof line, "door directory not writable, %.600s: nothing changed", dir_why);
        return Admin_Refuse(line);
    }

    // The change: the log first, as a call's, then the door's steps.
    memcpy(od_control.user_name, op, sizeof od_control.user_name);
    od_control.od_logfile_messages[OD_LOG_ENTERING] = Entering_Text;
    od_control.od_logfile = ODLogEnable;
    if (!od_log_start()) {
        snprintf(line, sizeof line, "%s: nothing changed", od_log_failure());
        return Admin_Refuse(line);
    }
    Level_Settings settings;
    Door_Level_Settings(&settings);
    if (!settle_left_intent(settings)) return ADMIN_REFUSED;
    const Level_Request request = {pos, name, op, level, reason};
    int32_t notice = -1;
    const Level_Status status = Change_Level(request, settings, &notice);
    if (status == LEVEL_CHANGED) {
        snprintf(line, sizeof line, "%ld", (long)notice);
        Admin_Print_Line(line);
        return ADMIN_DONE;
    }
    if (status == LEVEL_WRITE_BACK_FAILED)
        snprintf(line, sizeof line,
                 "level of %s not changed: %s; notice %ld is posted, and the next start of the "
                 "door on node %d (or the next set) completes the change",
                 name, status_text(status), (long)notice, settings.node);
    else
        snprintf(line, sizeof line, "level of %s not changed: %s", name, status_text(status));
    return Admin_Refuse(line);
}
