// A change of one user's level as one transaction; see level_transaction.h.
// The commit of another user's change holds the base's lock from the
// settling of an earlier change's intent record to the removal of its own:
// no other door can post about the user, nor write the level the notice
// names as the old one, in between, so a user's notices form a chain, and
// a node's intent records never meet.
#include "notice/level_transaction.h"

#include "notice/jam.h"
#include "notice/level_audit.h"
#include "notice/level_intent.h"
#include "notice/level_settle.h"
#include "notice/notice_file.h"
#include "notice/notice_text.h"
#include "users/noedit.h"
#include "users/users_bbs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

constexpr int32_t LEVEL_MIN = 1, LEVEL_MAX = 255;
constexpr size_t NAME_SIZE = USER_NAME_MAX + 1;

int32_t Level_Settled_Pos = -1;

// What the commit of another user's change leaves for its audit line.
struct Commit {
    uint16_t old_level;        // as read under the lock
    int32_t notice;            // the posted notice's number, or -1
    NoticeFile text;           // the notice's own file
    bool has_cause;            // its status does not say all of why it failed:
    Audit_Failure cause;       // this does
};

static Level_Status failed_post(Jam_Status why)
{
    switch (why) {
    case JAM_TEXT_MISSING: return LEVEL_NOTICE_FILE;
    case JAM_BASE_MISSING: return LEVEL_BASE_MISSING;
    case JAM_LOCK_NOT_HAD: return LEVEL_LOCK_NOT_HAD;
    case JAM_BASE_DAMAGED: return LEVEL_BASE_DAMAGED;
    case JAM_OK:
    case JAM_WRITE_FAILED:
    case JAM_UNDO_FAILED: break;
    }
    return LEVEL_POST_FAILED;
}

// Removes the intent record of a change that is done with; a record that
// stays is logged (the next start settles it).
static void remove_intent(int node)
{
    if (Level_Intent_Remove(node)) return;
    const int cause = errno;
    char file[INTENT_NAME_SIZE];
    Level_Intent_Name(file, node, "");
    Audit_Intent_Not_Removed(file, cause);
}

/* ==== Another user's record ==== */

// The intent record an earlier change on this node left is settled first,
// as the start settles it: this change's record must never replace it.
// 0 when it stays (its line in the log says why).
static int settle_earlier_change(JamBase *base, const Level_Settings &settings)
{
    Settle_Report report;
    const Settle_Outcome outcome = Settle_Intent_Locked(base, settings.node, settings, &report);
    Level_Settled_Pos = report.settled_pos;
    return outcome == SETTLE_NOTHING || (outcome != SETTLE_LEFT && report.removed);
}

// The intent record of the change planned, on the disk before the
// notice's first byte: which record gets which level, which notice
// announces it, and where its bytes go with their digests.
static Level_Status write_intent(const Level_Request &req, const char *name, const Level_Settings &settings,
                                 const JamPlan &plan, Commit *c)
{
    LevelIntent intent;
    memset(&intent, 0, sizeof intent);
    intent.index = req.pos / USERS_RECORD_SIZE;
    snprintf(intent.name, sizeof intent.name, "%s", name);
    intent.old_level = c->old_level;
    intent.new_level = (uint8_t)req.new_level;
    intent.notice = plan.number;
    snprintf(intent.msgid, sizeof intent.msgid, "%s", plan.msgid);
    snprintf(intent.base, sizeof intent.base, "%s", settings.jam_base);
    snprintf(intent.users, sizeof intent.users, "%s", users_full_path);
    intent.has_lengths = intent.has_digests = true;
    intent.before = plan.before;
    intent.after = plan.after;
    intent.header_digest = plan.header_digest;
    intent.text_digest = plan.text_digest;
    const Intent_Write written = Level_Intent_Write(settings.node, intent);
    if (written == INTENT_WRITTEN) return LEVEL_CHANGED;
    // At its name but perhaps not on the disk: nothing is posted after it,
    // so it goes again (or, left, is settled as a post not made).
    if (written == INTENT_NOT_SYNCED) {
        c->has_cause = true;
        c->cause = Level_Intent_Remove(settings.node) ? AUDIT_INTENT_UNSYNCED : AUDIT_INTENT_STAYS;
    }
    return LEVEL_INTENT_FILE;
}

// The steps under the base's lock, in order.  Returns LEVEL_CHANGED when
// the notice is posted and the record written.
static Level_Status commit_locked(JamBase *base, const Level_Request &req, const char *name,
                                  const Level_Settings &settings, Commit *c)
{
    if (!settle_earlier_change(base, settings)) return LEVEL_INTENT_LEFT;

    // The record read again: the old level a notice names is the one its
    // change replaces.
    if (!User_Record_Holds(req.pos, name)) return LEVEL_RECORD_MISSING;
    c->old_level = My_Users.Security;

    // The notice's text, in a file of this process alone.
    const NoticeFacts facts = {req.operator_name, name,     c->old_level,     (uint8_t)req.new_level,
                               req.reason,        settings.board_name, settings.origin, settings.address};
    if (!Notice_File_Replaceable() || !Notice_File_Write(&c->text, facts)) return LEVEL_NOTICE_FILE;

    // The plan: the message's number, its MSGID and where its bytes go.
    UserMsg msg;
    Fill_Notice_Envelope(&msg, facts, c->text.name);
    JamPlan plan;
    const Jam_Status planned = Jam_Plan(base, msg, c->text.fd, &plan);
    if (planned != JAM_OK) return failed_post(planned);
    const Level_Status intended = write_intent(req, name, settings, plan, c);
    if (intended != LEVEL_CHANGED) return intended;

    // The post.  Undone, it leaves nothing to settle; not undone, the next
    // start finds what the base holds of it.
    const Jam_Status posted = Jam_Append(base, plan);
    if (posted != JAM_OK) {
        if (posted != JAM_UNDO_FAILED) remove_intent(settings.node);
        return LEVEL_POST_FAILED;
    }
    c->notice = plan.number;
    if (plan.counters_set)
        Audit_Counters_Set(settings.jam_base, plan.number, plan.old_counters, plan.counters,
                           plan.before.jdx / (int64_t)sizeof(JDXStru));

    // The record: still the user's at the old level (the board may write
    // it too), written and on the disk.  When it is not, the intent record
    // stays, and the next start or change completes the change.
    Level_Status status = LEVEL_WRITE_BACK_FAILED;
    if (User_Record_Holds(req.pos, name) && My_Users.Security == c->old_level &&
        Write_User_Level(req.pos, (uint16_t)req.new_level))
        status = LEVEL_CHANGED;

    // TEMPMSG.TMP, the last notice posted, for the board; before the
    // intent record goes, so that a settling puts it there when this run
    // ends before it.
    if (!Notice_File_Put_In_Place(&c->text)) Audit_Notice_File_Not_Placed(c->notice, errno);
    if (status == LEVEL_CHANGED) remove_intent(settings.node);
    return status;
}

static Level_Status commit_with_notice(const Level_Request &req, const char *name,
                                       const Level_Settings &settings, Commit *c)
{
    JamBase base;
    Level_Status status = LEVEL_BASE_MISSING;
    if (Jam_Open(&base, settings.jam_base) == JAM_OK) {
        status = LEVEL_LOCK_NOT_HAD;
        if (Jam_Lock(&base, settings.lock_timeout_ms, settings.lock_waiting) == JAM_OK)
            status = commit_locked(&base, req, name, settings, c);
    }
    Jam_Close(&base);   // the lock goes with it
    Notice_File_Discard(&c->text);
    return status;
}

static Audit_Failure audit_cause(Level_Status status, const Commit &c)
{
    if (c.has_cause) return c.cause;
    switch (status) {
    case LEVEL_BASE_MISSING: return AUDIT_BASE_MISSING;
    case LEVEL_LOCK_NOT_HAD: return AUDIT_LOCK_NOT_HAD;
    case LEVEL_BASE_DAMAGED: return AUDIT_BASE_DAMAGED;
    case LEVEL_NOTICE_FILE: return AUDIT_NOTICE_FILE;
    case LEVEL_INTENT_FILE: return AUDIT_INTENT_FILE;
    case LEVEL_RECORD_MISSING: return AUDIT_RECORD_MISSING;
    case LEVEL_INTENT_LEFT: return AUDIT_EARLIER_CHANGE;
    default: return AUDIT_WRITE_FAILED;
    }
}

/* ==== The transaction ==== */

Level_Status Change_Level(const Level_Request &req, const Level_Settings &settings, int32_t *notice)
{
    *notice = -1;
    Level_Settled_Pos = -1;
    char name[NAME_SIZE];
    snprintf(name, sizeof name, "%s", req.user_name);

    if (Find_NO_Edit(name)) {
        Audit_Protected(name);
        return LEVEL_PROTECTED;
    }
    if (req.new_level < LEVEL_MIN || req.new_level > LEVEL_MAX) {
        char typed[16];
        snprintf(typed, sizeof typed, "%ld", (long)req.new_level);
        Audit_Out_Of_Range(name, typed);
        return LEVEL_OUT_OF_RANGE;
    }
    // Nothing is posted for a record that the write-back could not reach.
    if (!User_Record_Holds(req.pos, name)) {
        Audit_Not_Changed(name, AUDIT_RECORD_MISSING);
        return LEVEL_RECORD_MISSING;
    }

    // The operator's own record: no notice, so nothing to keep in step.
    // A failed write is put back, so that "not changed" holds.
    if (strncmp(name, req.operator_name, NAME_SIZE) == 0) {
        const uint16_t old_level = My_Users.Security;
        if (!Write_User_Level(req.pos, (uint16_t)req.new_level)) {
            Write_User_Level(req.pos, old_level);
            Audit_Write_Back_Failed(name, -1);
            return LEVEL_WRITE_BACK_FAILED;
        }
        Audit_Own_Level_Changed(name, old_level, (unsigned)req.new_level);
        return LEVEL_CHANGED;
    }

    Commit c = {0, -1, {{0}, -1}, false, AUDIT_WRITE_FAILED};
    const Level_Status status = commit_with_notice(req, name, settings, &c);
    *notice = c.notice;
    if (status == LEVEL_CHANGED) Audit_Level_Changed(name, c.old_level, (unsigned)req.new_level, c.notice);
    else if (status == LEVEL_WRITE_BACK_FAILED) Audit_Write_Back_Failed(name, c.notice);
    else if (status == LEVEL_RECORD_MISSING || status == LEVEL_INTENT_LEFT)
        Audit_Not_Changed(name, audit_cause(status, c));
    else Audit_Notice_Failed(name, audit_cause(status, c));
    return status;
}
