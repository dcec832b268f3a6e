// A user's level history as the notice base holds it: the notices of this
// door's form addressed to one user (or to anyone), newest first.  The base is only read:
// no lock is taken and nothing is written, so the history can be looked at
// while a tosser or another node holds the base.  Memory stays the same
// however large the base is: the index is read in fixed-size chunks and
// only the entries of the page asked for are kept.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t HISTORY_LEVEL_SIZE = 8;     // digits as the notice writes them
constexpr size_t HISTORY_NAME_SIZE = 101;    // a JAM name subfield holds up to 100 bytes
constexpr size_t HISTORY_REASON_SIZE = 64;   // the door writes up to 35 bytes

// One notice: its number, when it was written, the levels as its text
// gives them, the sender (the operator), the recipient (the user) and the
// reason.  Texts are NUL-terminated and hold the base's bytes as they are
// (GB2312 when this door wrote them, but not checked: whoever shows them
// must filter them).
struct HistoryEntry {
    int64_t Number;                      // the base's number of the message
    uint32_t DateWrite;                  // local time, seconds since 1970
    char OldLevel[HISTORY_LEVEL_SIZE];
    char NewLevel[HISTORY_LEVEL_SIZE];
    char FromWho[HISTORY_NAME_SIZE];
    char ToWho[HISTORY_NAME_SIZE];
    char Reason[HISTORY_REASON_SIZE];    // trailing padding removed
};

enum History_Result {
    HISTORY_READ = 0,       // the base was read (there may be no entry)
    HISTORY_BASE_MISSING,   // a file of the base could not be opened
    HISTORY_BASE_DAMAGED,   // not a JAM base: base header or files unusable
    HISTORY_STOPPED,        // the pause stopped the scan: the entries found so far
};

// Called while the index is scanned, after every chunk of it and after
// every block of records that led to messages being read, so that a huge
// index does not hold the caller: looked_at of the index's records are
// done.  Returns 1 to go on, 0 to stop the scan.
typedef int (*History_Pause)(int64_t looked_at, int64_t records);

// What a walk over the base looks for: notices to user_name (the name's
// bytes exactly, as the user file stores it; null: to anyone) sent by
// operator_name (exactly; null: by anyone).
struct HistoryQuery {
    const char *user_name;
    const char *operator_name;
};
// Called with each notice found, newest first: 1 to go on, 0 to stop.
typedef int (*History_Visitor)(const HistoryEntry &entry, void *context);

// Walks the base at jam_file (path without extension) from its newest
// message to its oldest and hands every notice of this door's form that
// the query asks for to visit.  Messages that cannot be read (damaged
// header or subfields, text out of range, deleted) or that are not this
// door's notice form are passed over.  HISTORY_BASE_DAMAGED also when the
// index shrank under the walk (a base packed meanwhile): what was handed
// over may then no longer be there.  pause (may be null) runs during the
// scan; when it stops it, the result is HISTORY_STOPPED.
History_Result Walk_Level_History(const char *jam_file, const HistoryQuery &query,
                                  History_Visitor visit, void *context,
                                  History_Pause pause = nullptr);

// Reads the history of user_name (the name's bytes exactly, as the user
// file stores it) from the base at jam_file (path without extension).  The
// newest `skip` entries are passed, the next ones (at most max) go into
// entries; *filled gets their number and *total the number of entries the
// user has.  Messages that cannot be read (damaged header or subfields,
// text out of range, deleted) or that are not this door's notice form are
// passed over.  pause (may be null) runs during the scan; when it stops
// the scan, the result is HISTORY_STOPPED and *filled and *total count the
// entries found until then.
History_Result Read_Level_History(const char *jam_file, const char *user_name, int32_t skip,
                                  HistoryEntry *entries, int max, int *filled, int32_t *total,
                                  History_Pause pause = nullptr);

// Reads a notice text (CR, LF or CR LF line ends) of this door's form into
// the levels and the reason of entry.  1 when text is one, else 0.
int Parse_Notice_Text(const char *text, size_t length, HistoryEntry *entry);

// The notice's date and time (DateWrite, local time already) as
// "2026-12-24 20:09", or with seconds "2026-12-24 20:09:05", into out
// (HISTORY_DATE_SIZE bytes); "" when it cannot be shown.
constexpr size_t HISTORY_DATE_SIZE = 64;
void History_Date_Text(uint32_t date_write, bool seconds, char *out);
