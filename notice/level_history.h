// A user's level history as the notice base holds it: the notices of this
// door's form addressed to one user, newest first.  The base is only read:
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

// One notice: when it was written, the levels as its text gives them, the
// sender (the operator) and the reason.  Texts are NUL-terminated and hold
// the base's bytes as they are (GB2312 when this door wrote them, but not
// checked: whoever shows them must filter them).
struct HistoryEntry {
    uint32_t DateWrite;                  // local time, seconds since 1970
    char OldLevel[HISTORY_LEVEL_SIZE];
    char NewLevel[HISTORY_LEVEL_SIZE];
    char FromWho[HISTORY_NAME_SIZE];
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
