// The settling of an intent record (level_intent.h) that a change left
// unsettled: a killed run, at the next start of the door on its node, or
// a change whose record could not be written, before the next change on
// the node writes its own.  It runs on the base under its lock, with the
// same handle as the change itself.  The notice is known as the change's
// own only by its bytes at the places the change planned (jam_own.h; its
// drawn MSGID among them), never by its size, number or time.  Its notice
// in the base, the newest of this door's notices to the user, and the
// record still that user's at the old level: the new level is written (a
// record already at it is synced), and when no door notice came after it
// the notice becomes TEMPMSG.TMP.  Its notice not in the base: the change
// never happened, and what its post wrote is cut off when it is its own
// and nothing follows it; anything else stays where it is.  A later
// notice to the user: a later change, so the intent is superseded.
// Anything else is logged and left for the sysop.  Finding its notice
// also brings the base header's ActiveMsgs in line with the index.  A tool
// can run it, or only judge it (nothing written).
#pragma once

#include "notice/jam.h"
#include "notice/level_intent.h"
#include "notice/notice_settings.h"

#include <cstdint>

enum Settle_Outcome {
    SETTLE_NOTHING,        // no intent record
    SETTLE_APPLIED,        // the new level written
    SETTLE_ALREADY_DONE,   // the record already at the new level: synced, dropped
    SETTLE_SUPERSEDED,     // a later notice to the user in the base; dropped
    SETTLE_DROPPED,        // its notice not in the base: the change never happened
    SETTLE_CUT_BACK,       // the same, and its post's own bytes cut from the ends of the files
    SETTLE_LEFT,           // logged and left (why says why)
};

enum Settle_Left {
    LEFT_NOT_LEFT,
    LEFT_FOREIGN,          // not an intent record of this door
    LEFT_LINKED,           // another name is linked to it
    LEFT_OTHER_FILES,      // it names another base or user file
    LEFT_BASE_UNUSABLE,    // the base cannot be opened, or its lock was not had
    LEFT_BASE_DAMAGED,     // the base cannot be read
    LEFT_NOT_ITS_NOTICE,   // the message with its MSGID is to another user
    LEFT_TOO_OLD,          // (a record of an older door) written more than a minute before its notice
    LEFT_RECORD_CHANGED,   // the record no longer holds that user at the old level
    LEFT_WRITE_FAILED,     // the record or the cut could not be written
};

struct Settle_Report {
    Settle_Outcome outcome;
    Settle_Left why;
    LevelIntent intent;
    bool before_a_change;            // settled by the next change, not at a start
    bool counters_repaired;          // ActiveMsgs did not agree with the index
    uint32_t active_was, active_now; // ActiveMsgs before, and as the index counts
    int32_t later_notice;            // the later notice that superseded it, or -1
    bool cut_jhr, cut_jdt;           // its own bytes cut from the end of the file
    bool kept_jhr, kept_jdt;         // its own bytes kept: another post follows them,
    bool kept_led_to;                // or an index record written since leads to them
    bool notice_file_placed;         // its notice, the last one posted, put in TEMPMSG.TMP
    int32_t settled_pos;             // the user file position it wrote, or -1
    bool removed;                    // the intent record is gone (a failed removal is logged)
};

// Settles node's intent record (LEVELINT.<node> in the current directory)
// against the base and user file of settings (ufp open), opening the base
// and taking its lock.  With apply false nothing is written, removed or
// logged: the report says what would be done.  Returns the report's
// outcome.
Settle_Outcome Settle_Intent(int node, const Level_Settings &settings, bool apply, Settle_Report *report);
// The same, applied, on base, opened and locked by a change that is about
// to write node's intent record: the one a change before it left is
// settled first, never written over.
Settle_Outcome Settle_Intent_Locked(JamBase *base, int node, const Level_Settings &settings,
                                    Settle_Report *report);

// What a settling did (or, judged only, would do), as the log says it:
// "notice in the base, new level written", "... left" with why, and the
// counters' repair.  out holds SETTLE_TEXT_SIZE bytes.
constexpr size_t SETTLE_TEXT_SIZE = 240;
void Settle_Outcome_Text(const Settle_Report &report, char *out);
// At start-up, with ufp open and the log too: settles the intent record
// this node left, with the door's settings, and when that writes the
// operator's own record, the level his call hands back follows it.
void Level_Intent_Settle(void);
