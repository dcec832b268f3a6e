// The settling of a left intent record; see level_settle.h.  The intent
// record is read once to see whether there is anything to settle, and
// again under the base's lock, where its own node may have settled it
// meanwhile; every judgement is made under that lock.
#include "notice/level_settle.h"

#include "kit/odkit.h"
#include "notice/jam.h"
#include "notice/jam_lookup.h"
#include "notice/jam_repair.h"
#include "notice/level_audit.h"
#include "users/users_bbs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

constexpr int64_t NOTICE_AFTER_INTENT_MAX = 60;   // seconds from an intent record to its notice
constexpr size_t OUTCOME_SIZE = SETTLE_TEXT_SIZE;

static Settle_Outcome leave(Settle_Report *r, Settle_Left why)
{
    r->why = why;
    return SETTLE_LEFT;
}

// What a read of the record says before the base is looked at.
static Settle_Left judge_read(Intent_Read read, const LevelIntent &in, const Level_Settings &s)
{
    if (read == INTENT_FOREIGN) return LEFT_FOREIGN;
    if (read == INTENT_LINKED) return LEFT_LINKED;
    if (strcmp(in.base, s.jam_base) != 0 || strcmp(in.users, users_full_path) != 0) return LEFT_OTHER_FILES;
    return LEFT_NOT_LEFT;
}

/* ==== Under the lock ==== */

// Its notice never reached the index.  What the post wrote of it is cut
// off when each file ends within the post's bytes; when anything follows
// them (another post since), they stay.
static Settle_Outcome not_posted(JamBase *base, bool apply, Settle_Report *r)
{
    const LevelIntent &in = r->intent;
    if (!in.has_lengths || in.before.jhr < JAM_BASE_HEADER_SIZE) return SETTLE_DROPPED;
    const int64_t now[] = {base->length.jhr, base->length.jdt, base->length.jdx};
    const int64_t before[] = {in.before.jhr, in.before.jdt, in.before.jdx};
    const int64_t after[] = {in.after.jhr, in.after.jdt, in.after.jdx};
    bool grew = false;
    for (int i = 0; i < 3; i++) {
        if (now[i] < before[i] || now[i] > after[i]) return SETTLE_DROPPED;
        grew = grew || now[i] > before[i];
    }
    if (!grew) return SETTLE_DROPPED;
    if (apply && Jam_Cut_Back(base, in.before) != JAM_OK) return leave(r, LEFT_WRITE_FAILED);
    return SETTLE_CUT_BACK;
}

// The base header's ActiveMsgs made to agree with the index: a kill
// between the index record and the counters leaves it one short for good.
static void repair_counters(JamBase *base, bool apply, Settle_Report *r)
{
    uint32_t count;
    if (Jam_Count_Active(base, &count) != JAM_OK || count == base->active_msgs) return;
    r->active_was = base->active_msgs;
    r->active_now = count;
    r->counters_repaired = !apply || Jam_Set_Active(base, count) == JAM_OK;
}

static Settle_Outcome settle_locked(JamBase *base, bool apply, Settle_Report *r)
{
    const LevelIntent &in = r->intent;
    JamFound found;
    if (Jam_Find_Msgid(base, in.msgid, &found) != JAM_OK) return leave(r, LEFT_BASE_DAMAGED);
    // A post cut off before the index leaves its MSGID free for the next
    // post, which takes it; its text lies behind the cut-off one's.
    if (found.record < 0 || (in.has_lengths && (uint32_t)found.header.Offset != in.before.jdt))
        return not_posted(base, apply, r);
    if (strcmp(found.receiver, in.name) != 0) return leave(r, LEFT_NOT_ITS_NOTICE);
    // The record is written right before the notice is planned: one much
    // older than its notice is not the record of that post.
    const int64_t written = (int64_t)(uint32_t)found.header.DateWrite;
    if (written - (int64_t)Jam_Local_Time(in.written) > NOTICE_AFTER_INTENT_MAX)
        return leave(r, LEFT_TOO_OLD);
    repair_counters(base, apply, r);

    // A later notice to the user is a later change, which this one must
    // not undo.
    JamFound later;
    if (Jam_Later_Notice(base, found.record, in.name, &later) != JAM_OK) return leave(r, LEFT_BASE_DAMAGED);
    if (later.record >= 0) {
        r->later_notice = (int32_t)((int64_t)base->base_msg_num + later.record);
        return SETTLE_SUPERSEDED;
    }
    const int32_t pos = User_Record_Pos(in.index);
    if (pos < 0 || !User_Record_Holds(pos, in.name)) return leave(r, LEFT_RECORD_CHANGED);
    if (My_Users.Security == in.new_level) return SETTLE_ALREADY_DONE;
    if (My_Users.Security != in.old_level) return leave(r, LEFT_RECORD_CHANGED);
    if (apply && !Write_User_Level(pos, in.new_level)) return leave(r, LEFT_WRITE_FAILED);
    return SETTLE_APPLIED;
}

/* ==== The log ==== */

void Settle_Outcome_Text(const Settle_Report &r, char *out)
{
    static const char *const left[] = {
        "",
        "no intent record of this door; left",
        "the intent record has another name linked to it; left",
        "the base or the user file is not the one it names; left",
        "the base cannot be read or locked; left",
        "the base's index cannot be read; left",
        "the message with its MSGID is to another user; left",
        "the intent record is older than its notice by more than a minute; left",
        "notice in the base but the record no longer holds that user at the old level; left",
        "notice in the base but the record or the base cannot be written; left",
    };
    switch (r.outcome) {
    case SETTLE_APPLIED: snprintf(out, OUTCOME_SIZE, "notice in the base, new level written"); break;
    case SETTLE_ALREADY_DONE:
        snprintf(out, OUTCOME_SIZE, "notice in the base, record already at the new level");
        break;
    case SETTLE_SUPERSEDED:
        snprintf(out, OUTCOME_SIZE, "a later notice to the user in the base (notice %ld): superseded; dropped",
                 (long)r.later_notice);
        break;
    case SETTLE_DROPPED: snprintf(out, OUTCOME_SIZE, "notice not in the base, change not made; dropped"); break;
    case SETTLE_CUT_BACK:
        snprintf(out, OUTCOME_SIZE,
                 "notice not in the base, change not made; its post cut from the ends of .jhr and .jdt; dropped");
        break;
    case SETTLE_LEFT: snprintf(out, OUTCOME_SIZE, "%s", left[r.why]); break;
    case SETTLE_NOTHING: out[0] = 0; break;
    }
    static_assert(sizeof left / sizeof left[0] == LEFT_WRITE_FAILED + 1);
    if (r.counters_repaired) {
        const size_t used = strlen(out);
        snprintf(out + used, OUTCOME_SIZE - used, "; the base's ActiveMsgs %lu set to %lu, as its index holds",
                 (unsigned long)r.active_was, (unsigned long)r.active_now);
    }
}

static void log_outcome(const Settle_Report &r, const char *file)
{
    if (r.why == LEFT_FOREIGN) {
        char entry[INTENT_NAME_SIZE + 64];
        snprintf(entry, sizeof entry, "%s is no intent record of this door: left as it is", file);
        od_log_write(entry);
        return;
    }
    char outcome[SETTLE_TEXT_SIZE];
    Settle_Outcome_Text(r, outcome);
    const LevelIntent &in = r.intent;
    Audit_Intent_Settled(in.name, in.old_level, in.new_level, (long)in.notice, in.msgid, outcome);
}

/* ==== Settling ==== */

Settle_Outcome Settle_Intent(int node, const Level_Settings &settings, bool apply, Settle_Report *report)
{
    memset(report, 0, sizeof *report);
    report->later_notice = -1;
    char file[INTENT_NAME_SIZE];
    Level_Intent_Name(file, node, "");
    Intent_Read read = Level_Intent_Read(file, &report->intent);
    if (read == INTENT_NONE) return SETTLE_NOTHING;

    Settle_Outcome outcome = SETTLE_LEFT;
    report->why = judge_read(read, report->intent, settings);
    if (report->why == LEFT_NOT_LEFT) {
        JamBase base;
        report->why = LEFT_BASE_UNUSABLE;
        if (Jam_Open(&base, settings.jam_base) == JAM_OK &&
            Jam_Lock(&base, settings.lock_timeout_ms, settings.lock_waiting) == JAM_OK) {
            read = Level_Intent_Read(file, &report->intent);
            report->why = read == INTENT_NONE ? LEFT_NOT_LEFT : judge_read(read, report->intent, settings);
            if (read == INTENT_NONE) outcome = SETTLE_NOTHING;
            else if (report->why == LEFT_NOT_LEFT) outcome = settle_locked(&base, apply, report);
        }
        Jam_Close(&base);
    }
    report->outcome = outcome;
    if (outcome == SETTLE_NOTHING || !apply) return outcome;
    if (outcome != SETTLE_LEFT) {
        report->removed = Level_Intent_Remove(node);
        if (!report->removed) Audit_Intent_Not_Removed(file, errno);
    }
    log_outcome(*report, file);
    return outcome;
}

void Level_Intent_Settle(void)
{
    char fresh[INTENT_NAME_SIZE];
    Level_Intent_Name(fresh, od_control.od_node, ".new");
    unlink(fresh);   // one cut off while it was written: nothing was posted after it
    Level_Settings settings;
    Door_Level_Settings(&settings);
    Settle_Report report;
    // The operator's own record: the level his call hands back follows it.
    if (Settle_Intent(od_control.od_node, settings, true, &report) == SETTLE_APPLIED &&
        strncmp(report.intent.name, od_control.user_name, sizeof od_control.user_name) == 0)
        od_control.user_security = report.intent.new_level;
}
