// A change of one user's level as one transaction, with no screen: the
// door's prompt flow (level_commit.h) runs it and shows its result, and a
// tool of the sysop's can run the same change.  For another user's record
// it reads, in this order and under the JAM base's lock: the settling of
// the intent record an earlier change on the node left (level_settle.h),
// the record again, its old level, the notice's text, the plan of the
// message, the intent record (level_intent.h), the post, the record's
// write and sync, TEMPMSG.TMP put in place, and the intent record's
// removal; each failure is handled beside its step.  The
// operator's own record gets no notice and takes no lock.  Every outcome
// gets its audit line in the log (level_audit.h).
#pragma once

#include "notice/notice_settings.h"

#include <cstdint>

// One change asked for.
struct Level_Request {
    int32_t pos;                  // byte position of the record in the user file
    const char *user_name;        // the name the record must still hold (converted)
    const char *operator_name;    // who changes it: the notice's sender
    int32_t new_level;            // 1 to 255
    const char *reason;           // the notice's reason, up to 35 bytes
};

enum Level_Status {
    LEVEL_CHANGED,            // the record has the new level (and its notice is posted)
    LEVEL_PROTECTED,          // the user is in NOEDIT.TXT
    LEVEL_OUT_OF_RANGE,       // the level is not 1 to 255
    LEVEL_RECORD_MISSING,     // the record is gone or holds another user now
    LEVEL_BASE_MISSING,       // no notice: the base could not be opened
    LEVEL_LOCK_NOT_HAD,       // no notice: the base's lock was not had in time
    LEVEL_BASE_DAMAGED,       // no notice: the base's records do not hold together
    LEVEL_POST_FAILED,        // no notice: a write or sync of the post failed
    LEVEL_NOTICE_FILE,        // no notice: its text file could not be written
    LEVEL_INTENT_FILE,        // no notice: the intent record could not be written
    LEVEL_INTENT_LEFT,        // no notice: an earlier change on the node is not settled,
                              // and its intent record stays
    LEVEL_WRITE_BACK_FAILED,  // the record was not written; another user's notice is
                              // posted and its intent record stays for the next start
                              // or change on the node
};

// The record of the user file (its byte position) that the last change's
// settling of an earlier change wrote, or -1: a screen shows its new level.
extern int32_t Level_Settled_Pos;

// Changes the level of the record at req.pos.  The record is the
// operator's own when its name equals req.operator_name byte for byte.
// *notice gets the posted notice's number, or -1 when none was posted.
// ufp is the user file; nfp (the protected list) may be null.
Level_Status Change_Level(const Level_Request &req, const Level_Settings &settings, int32_t *notice);
