// The settling of a left intent record; see level_settle.h.  The intent
// record is read once to see whether there is anything to settle, and
// again under the base's lock, where its own node may have settled it
// meanwhile; every judgement is made under that lock.
#include "notice/level_settle.h"

#include "kit/odkit.h"
#include "notice/file_block.h"
#include "notice/jam_lookup.h"
#include "notice/jam_own.h"
#include "notice/jam_repair.h"
#include "notice/level_audit.h"
#include "notice/notice_file.h"
#include "users/users_bbs.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

constexpr int64_t NOTICE_AFTER_INTENT_MAX = 60;   // seconds from an older door's intent record to its notice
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

/* ==== Its notice in the base ==== */

static JamPlaces places_of(const LevelIntent &in)
{
    JamPlaces p;
    p.before = in.before;
    p.after = in.after;
    p.header_digest = in.header_digest;
    p.text_digest = in.text_digest;
    return p;
}

// Its notice is not in the base.  What its post wrote of it is cut off
// where it is its own, ends its file and nothing can lead to it: no index
// record written since leads to it, and no header stays at its header's
// place to point at its text.  Bytes of its own that another post follows
// stay where they are.
static Settle_Outcome not_posted(JamBase *base, const JamOwn &own, bool apply, Settle_Report *r)
{
    const LevelIntent &in = r->intent;
    r->cut_jhr = own.header_last && !own.header_led_to;
    r->cut_jdt = own.text_last && !own.text_led_to && (r->cut_jhr || base->length.jhr <= in.before.jhr);
    r->kept_jhr = own.header && !r->cut_jhr;
    r->kept_jdt = own.text && !r->cut_jdt;
    r->kept_led_to = (r->kept_jhr && own.header_led_to) || (r->kept_jdt && own.text_led_to);
    if (!r->cut_jhr && !r->cut_jdt) return SETTLE_DROPPED;
    JamLengths to = base->length;
    if (r->cut_jhr) to.jhr = in.before.jhr;
    if (r->cut_jdt) to.jdt = in.before.jdt;
    if (apply && Jam_Cut_Back(base, to) != JAM_OK) return leave(r, LEFT_WRITE_FAILED);
    return SETTLE_CUT_BACK;
}

// Finds its notice into *found (found->record -1: not posted).  A record
// of this door has its notice only with header and text its own at their
// places and an index record leading to that header; what a post not made
// left of it is dealt with here.  An older door's record gives no digests: its notice is the newest
// message with its MSGID whose text lies where the post planned it, and
// nothing of a post not made is cut.  SETTLE_NOTHING when posted, else
// the outcome.
static Settle_Outcome find_notice(JamBase *base, bool apply, Settle_Report *r, JamFound *found)
{
    const LevelIntent &in = r->intent;
    if (!in.has_digests) {
        if (Jam_Find_Msgid(base, in.msgid, found) != JAM_OK) return leave(r, LEFT_BASE_DAMAGED);
        if (found->record >= 0 && in.has_lengths && (uint32_t)found->header.Offset != in.before.jdt)
            found->record = -1;   // a later post that took the MSGID of one cut off
        return found->record >= 0 ? SETTLE_NOTHING : SETTLE_DROPPED;
    }
    const JamPlaces places = places_of(in);
    JamOwn own;
    found->record = -1;
    if (Jam_Find_Own(base, places, &own) != JAM_OK) return leave(r, LEFT_BASE_DAMAGED);
    if (!Jam_Own_Posted(own)) return not_posted(base, own, apply, r);
    if (Jam_Message_At(base, own.record, found) != JAM_OK || found->record < 0)
        return leave(r, LEFT_BASE_DAMAGED);
    return SETTLE_NOTHING;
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

/* ==== TEMPMSG.TMP ==== */

constexpr size_t NOTICE_TEXT_MAX = 4096;   // a notice's text is well under a kilobyte

// The notice's text as its file holds it: JAM's CR line ends become CR LF,
// and the last line, which the file leaves without one, loses its CR.
static size_t notice_file_form(const char *posted, size_t length, char *out)
{
    if (length > 0 && posted[length - 1] == '\r') length--;
    size_t n = 0;
    for (size_t i = 0; i < length; i++) {
        out[n++] = posted[i];
        if (posted[i] == '\r') out[n++] = '\n';
    }
    return n;
}

// Its notice, when no later door notice follows it in the base, becomes
// TEMPMSG.TMP, where the board finds the last notice posted: the run that
// posted it ended before it got there.
static void place_notice_file(JamBase *base, const JamFound &found, Settle_Report *r)
{
    JamFound later;
    const uint32_t length = (uint32_t)found.header.TxtLen;
    if (Jam_Later_Notice(base, found.record, nullptr, &later) != JAM_OK || later.record >= 0) return;
    if (length > NOTICE_TEXT_MAX || (int64_t)(uint32_t)found.header.Offset + length > base->length.jdt) return;
    char posted[NOTICE_TEXT_MAX], text[2 * NOTICE_TEXT_MAX];
    if (!read_at(base->jdt_fd, (uint32_t)found.header.Offset, posted, length)) return;
    NoticeFile file = {{0}, -1};
    if (!Notice_File_Replaceable() || !Notice_File_Write_Bytes(&file, text, notice_file_form(posted, length, text)))
        return;
    r->notice_file_placed = Notice_File_Put_In_Place(&file);
    if (!r->notice_file_placed) Audit_Notice_File_Not_Placed(r->intent.notice, errno);
}

/* ==== Under the lock ==== */

// The record: the new level written, or one at it already synced.
static Settle_Outcome complete(bool apply, Settle_Report *r)
{
    const LevelIntent &in = r->intent;
    const int32_t pos = User_Record_Pos(in.index);
    if (pos < 0 || !User_Record_Holds(pos, in.name)) return leave(r, LEFT_RECORD_CHANGED);
    if (My_Users.Security == in.new_level) {
        // Found at the new level, it may not be on the disk yet: a sync of
        // its write that failed is why the intent record stayed.
        if (apply && !Sync_User_File()) return leave(r, LEFT_WRITE_FAILED);
        return SETTLE_ALREADY_DONE;
    }
    if (My_Users.Security != in.old_level) return leave(r, LEFT_RECORD_CHANGED);
    if (apply && !Write_User_Level(pos, in.new_level)) return leave(r, LEFT_WRITE_FAILED);
    r->settled_pos = pos;
    return SETTLE_APPLIED;
}

static Settle_Outcome settle_locked(JamBase *base, bool apply, Settle_Report *r)
{
    const LevelIntent &in = r->intent;
    JamFound found;
    const Settle_Outcome judged = find_notice(base, apply, r, &found);
    if (judged != SETTLE_NOTHING) return judged;
    if (strcmp(found.receiver, in.name) != 0) return leave(r, LEFT_NOT_ITS_NOTICE);
    // An older door's record is known by its MSGID, which was the time: one
    // much older than its notice is not the record of that post.
    const int64_t written = (int64_t)(uint32_t)found.header.DateWrite;
    if (!in.has_digests && written - (int64_t)Jam_Local_Time(in.written) > NOTICE_AFTER_INTENT_MAX)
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
    const Settle_Outcome outcome = complete(apply, r);
    if (apply && outcome != SETTLE_LEFT) place_notice_file(base, found, r);
    return outcome;
}

// The record read again under the lock (its own node may have settled it
// meanwhile), judged and settled.
static Settle_Outcome settle_under_lock(JamBase *base, const char *file, const Level_Settings &s, bool apply,
                                        Settle_Report *r)
{
    const Intent_Read read = Level_Intent_Read(file, &r->intent);
    if (read == INTENT_NONE) {
        r->why = LEFT_NOT_LEFT;
        return SETTLE_NOTHING;
    }
    r->why = judge_read(read, r->intent, s);
    return r->why == LEFT_NOT_LEFT ? settle_locked(base, apply, r) : SETTLE_LEFT;
}

/* ==== The log ==== */

// The names of the files marked (.jhr, .jdt), joined by " and ".
static const char *files_text(bool jhr, bool jdt)
{
    return jhr && jdt ? ".jhr and .jdt" : jhr ? ".jhr" : ".jdt";
}

// Appends a piece of the outcome's text to out (OUTCOME_SIZE bytes, *used
// of them taken), cut where it does not fit.
__attribute__((format(printf, 3, 4))) static void add_text(char *out, size_t *used, const char *format, ...)
{
    if (*used >= OUTCOME_SIZE - 1) return;
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(out + *used, OUTCOME_SIZE - *used, format, args);
    va_end(args);
    if (n > 0) *used = *used + (size_t)n < OUTCOME_SIZE ? *used + (size_t)n : OUTCOME_SIZE - 1;
}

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
    static_assert(sizeof left / sizeof left[0] == LEFT_WRITE_FAILED + 1);
    size_t used = 0;
    out[0] = 0;
    switch (r.outcome) {
    case SETTLE_APPLIED: add_text(out, &used, "notice in the base, new level written"); break;
    case SETTLE_ALREADY_DONE:
        add_text(out, &used, "notice in the base, record already at the new level and synced");
        break;
    case SETTLE_SUPERSEDED:
        add_text(out, &used, "a later notice to the user in the base (notice %ld): superseded; dropped",
                 (long)r.later_notice);
        break;
    case SETTLE_DROPPED:
    case SETTLE_CUT_BACK:
        add_text(out, &used, "notice not in the base, change not made");
        if (r.cut_jhr || r.cut_jdt)
            add_text(out, &used, "; what its post wrote cut from the end of %s", files_text(r.cut_jhr, r.cut_jdt));
        if (r.kept_jhr || r.kept_jdt)
            add_text(out, &used, "; what its post wrote in %s stays, %s", files_text(r.kept_jhr, r.kept_jdt),
                     r.kept_led_to ? "an index record leads to it" : "another post follows it");
        add_text(out, &used, "; dropped");
        break;
    case SETTLE_LEFT: add_text(out, &used, "%s", left[r.why]); break;
    case SETTLE_NOTHING: break;
    }
    if (r.counters_repaired)
        add_text(out, &used, "; the base's ActiveMsgs %lu set to %lu, as its index holds",
                 (unsigned long)r.active_was, (unsigned long)r.active_now);
    if (r.notice_file_placed) add_text(out, &used, "; put in TEMPMSG.TMP, the last notice posted");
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
    Audit_Intent_Settled(in.name, in.old_level, in.new_level, (long)in.notice, in.msgid,
                         r.before_a_change ? "left unsettled by an earlier change" : "left by an earlier run",
                         outcome);
}

/* ==== Settling ==== */

// After the settling: the intent record removed when settled, and the
// log's line.
static Settle_Outcome finish(int node, const char *file, bool apply, Settle_Outcome outcome, Settle_Report *r)
{
    r->outcome = outcome;
    if (outcome == SETTLE_NOTHING || !apply) return outcome;
    if (outcome != SETTLE_LEFT) {
        r->removed = Level_Intent_Remove(node);
        if (!r->removed) Audit_Intent_Not_Removed(file, errno);
    }
    log_outcome(*r, file);
    return outcome;
}

static void start_report(Settle_Report *report, int node, char *file)
{
    memset(report, 0, sizeof *report);
    report->later_notice = -1;
    report->settled_pos = -1;
    Level_Intent_Name(file, node, "");
}

Settle_Outcome Settle_Intent(int node, const Level_Settings &settings, bool apply, Settle_Report *report)
{
    char file[INTENT_NAME_SIZE];
    start_report(report, node, file);
    const Intent_Read read = Level_Intent_Read(file, &report->intent);
    if (read == INTENT_NONE) return SETTLE_NOTHING;

    Settle_Outcome outcome = SETTLE_LEFT;
    report->why = judge_read(read, report->intent, settings);
    if (report->why == LEFT_NOT_LEFT) {
        JamBase base;
        report->why = LEFT_BASE_UNUSABLE;
        if (Jam_Open(&base, settings.jam_base) == JAM_OK &&
            Jam_Lock(&base, settings.lock_timeout_ms, settings.lock_waiting) == JAM_OK)
            outcome = settle_under_lock(&base, file, settings, apply, report);
        Jam_Close(&base);
    }
    return finish(node, file, apply, outcome, report);
}

Settle_Outcome Settle_Intent_Locked(JamBase *base, int node, const Level_Settings &settings,
                                    Settle_Report *report)
{
    char file[INTENT_NAME_SIZE];
    start_report(report, node, file);
    report->before_a_change = true;
    return finish(node, file, true, settle_under_lock(base, file, settings, true, report), report);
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
