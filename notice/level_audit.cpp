// The audit trail's entry lines; see level_audit.h.  Every line goes through
// the kit's od_log_write, which adds the time and the line end.
#include "notice/level_audit.h"

#include "kit/odkit.h"

#include <cstdio>
#include <cstring>

// Turns the outcome of a level change into one line of text in a fixed stack buffer and hands it
// to the log. Names, identifiers, typed levels and base paths first pass through log_text, while
// causes and outcomes go in as the caller worded them. Most refusals share not_changed, which
// supplies the common opening, and failure_text words the enumerated causes. The functions return
// nothing and keep no state between calls, so a caller learns nothing about whether the line was
// written.
constexpr size_t NAME_TEXT_SIZE = 36;    // a stored name: up to 35 bytes
constexpr size_t TYPED_TEXT_SIZE = 12;   // the level field: up to 6
constexpr size_t ENTRY_SIZE = 512;   // room for a base check's cause, or a settling's outcome
constexpr size_t MSG_ID_TEXT_SIZE = 80;
constexpr size_t PATH_TEXT_SIZE = 128;   // a base's path, as configured: up to 79

// Copies text for a log line, cut to size - 1 bytes.  A control byte (a
// damaged or hostile record) would break the line or the log's layout: it
// is shown as '?'.  GB2312 bytes are kept as they are.
static const char *log_text(char *out, size_t size, const char *text)
{
    // n + 1 < size keeps the last byte for the NUL, so size must be at least 1; a size of 12
    // copies at most 11 bytes. A null text gives an empty string.
    size_t n = 0;
    for (; text && text[n] && n + 1 < size; n++) {
        // Without the unsigned cast, GB2312 bytes of 0x80 and up would be negative where char is
        // signed, fall below 0x20 and come out as '?'.
        unsigned char c = (unsigned char)text[n];
        out[n] = (c < 0x20 || c == 0x7F) ? '?' : (char)c;
    }
    out[n] = 0;
    // Returning out lets the call stand as a snprintf argument.
    return out;
}

static const char *failure_text(Audit_Failure why)
{
    switch (why) {
    case AUDIT_BASE_MISSING: return "base missing";
    case AUDIT_LOCK_NOT_HAD: return "lock not had";
    case AUDIT_BASE_DAMAGED: return "base damaged";
    case AUDIT_WRITE_FAILED: return "write failed";
    case AUDIT_NOTICE_FILE: return "notice file not written";
    case AUDIT_RECORD_MISSING: return "user record missing";
    case AUDIT_INTENT_FILE: return "intent record not written";
    case AUDIT_INTENT_UNSYNCED: return "intent record not on the disk (its directory not synced), removed";
    case AUDIT_INTENT_STAYS:
        return "intent record not on the disk (its directory not synced) and not removed, the next start "
               "settles it";
    case AUDIT_EARLIER_CHANGE: return "an earlier change on this node is not settled (see its line)";
    }
    // Reached only by a value outside the enumerators; a new one needs its own case above or it is
    // logged as unknown.
    return "unknown";
}

void Audit_Level_Changed(const char *name, unsigned old_level, unsigned new_level, int32_t notice)
{
    char who[NAME_TEXT_SIZE], entry[ENTRY_SIZE];
    snprintf(entry, sizeof entry, "Level of %s %u -> %u, notice %ld",
             log_text(who, sizeof who, name), old_level, new_level, (long)notice);
    od_log_write(entry);
}

void Audit_Intent_Settled(const char *name, unsigned old_level, unsigned new_level, long notice,
                          const char *msgid, const char *left_by, const char *outcome)
{
    char who[NAME_TEXT_SIZE], id[MSG_ID_TEXT_SIZE], entry[ENTRY_SIZE];
    // The name and the identifier need separate buffers, as snprintf reads both after the two
    // log_text calls have run.
    snprintf(entry, sizeof entry, "Level change of %s %u -> %u, notice %ld (%s), %s: %s",
             log_text(who, sizeof who, name), old_level, new_level, notice, log_text(id, sizeof id, msgid),
             left_by, outcome);
    od_log_write(entry);
}

void Audit_Counters_Set(const char *base, int32_t notice, const uint32_t old_counters[2],
                        const uint32_t new_counters[2], int64_t records)
{
    char where[PATH_TEXT_SIZE], why[80], entry[ENTRY_SIZE];
    // Slot 0 of each counter pair is ModCounter and slot 1 ActiveMsgs. With 12 active and 10
    // records the first cause is named; with 10 and 10 the wrap is given, so call this for one of
    // these two causes only. If both hold, only the first is logged.
    if ((int64_t)old_counters[1] > records)
        snprintf(why, sizeof why, "more active messages than its %lld index records", (long long)records);
    else
        snprintf(why, sizeof why, "ModCounter could not be raised without wrapping");
    snprintf(entry, sizeof entry,
             "Base header of %s set from its index with notice %ld: ActiveMsgs %lu -> %lu, ModCounter %lu -> %lu (%s)",
             log_text(where, sizeof where, base), (long)notice, (unsigned long)old_counters[1],
             (unsigned long)new_counters[1], (unsigned long)old_counters[0], (unsigned long)new_counters[0], why);
    od_log_write(entry);
}

void Audit_Own_Level_Changed(const char *name, unsigned old_level, unsigned new_level)
{
    char who[NAME_TEXT_SIZE], entry[ENTRY_SIZE];
    snprintf(entry, sizeof entry, "Own level of %s %u -> %u", log_text(who, sizeof who, name),
             old_level, new_level);
    od_log_write(entry);
}

// "Level of <name> not changed: <what>"
static void not_changed(const char *name, const char *what, const char *detail)
{
    char who[NAME_TEXT_SIZE], entry[ENTRY_SIZE];
    // Only name is filtered here; what and detail are written as given, and snprintf cuts an entry
    // at 511 bytes.
    snprintf(entry, sizeof entry, "Level of %s not changed: %s%s", log_text(who, sizeof who, name),
             what, detail);
    od_log_write(entry);
}

void Audit_Protected(const char *name) { not_changed(name, "protected user", ""); }

void Audit_Out_Of_Range(const char *name, const char *typed)
{
    char shown[TYPED_TEXT_SIZE], what[TYPED_TEXT_SIZE + 20];
    // The buffer fits the longest case: 11 typed bytes, 19 of fixed text and the NUL make 31 of
    // its 32.
    snprintf(what, sizeof what, "%s out of range 1-255", log_text(shown, sizeof shown, typed));
    not_changed(name, what, "");
}

void Audit_Notice_Failed(const char *name, Audit_Failure why)
{
    // The cause goes in as detail behind a prefix, so AUDIT_WRITE_FAILED reads "notice failed,
    // write failed"; Audit_Not_Changed logs the same value as "write failed" alone.
    not_changed(name, "notice failed, ", failure_text(why));
}

void Audit_Base_Unusable(const char *name, const char *why)
{
    not_changed(name, "notice base not usable, ", why);
}

void Audit_Dir_Unwritable(const char *name, const char *why)
{
    not_changed(name, "door directory not writable, ", why);
}

void Audit_List_Unreadable(const char *name, const char *why)
{
    not_changed(name, "protected list not readable, ", why);
}

void Audit_Not_Changed(const char *name, Audit_Failure why)
{
    not_changed(name, failure_text(why), "");
}

void Audit_Write_Back_Failed(const char *name, int32_t notice)
{
    char who[NAME_TEXT_SIZE], entry[ENTRY_SIZE];
    // The sign picks the wording: 0 is still a posted notice, and any negative number means a
    // change of the user's own level, which has none.
    if (notice >= 0)
        snprintf(entry, sizeof entry, "Level of %s not changed: write-back failed, notice %ld posted",
                 log_text(who, sizeof who, name), (long)notice);
    else
        snprintf(entry, sizeof entry, "Own level of %s not changed: write-back failed",
                 log_text(who, sizeof who, name));
    od_log_write(entry);
}

void Audit_Intent_Not_Removed(const char *file, int cause)
{
    char entry[ENTRY_SIZE];
    // cause is passed in rather than read from errno here, since calls made in between could have
    // overwritten it.
    snprintf(entry, sizeof entry, "%s not removed: %s", file, strerror(cause));
    od_log_write(entry);
}

void Audit_Notice_File_Not_Placed(int32_t notice, int cause)
{
    char entry[ENTRY_SIZE];
    snprintf(entry, sizeof entry, "TEMPMSG.TMP not replaced, notice %ld posted: %s", (long)notice,
             strerror(cause));
    od_log_write(entry);
}
