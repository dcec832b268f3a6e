// The level changes' audit trail in the call's log: one entry line for each
// change made, each change refused and each change that failed, so that a
// sysop can later read who changed whose level.  Texts are English like the
// kit's own entries; names are GB2312 as the user file stores them.
#pragma once

#include <cstdint>

// Why a change was not made, as the log names it.
enum Audit_Failure {
    AUDIT_BASE_MISSING,     // the JAM base could not be opened
    AUDIT_LOCK_NOT_HAD,     // the base's lock was not had in time
    AUDIT_BASE_DAMAGED,     // the base's records do not hold together
    AUDIT_WRITE_FAILED,     // a write to the base failed
    AUDIT_NOTICE_FILE,      // the notice file could not be written
    AUDIT_RECORD_MISSING,   // the record is no longer in the user file
    AUDIT_INTENT_FILE,      // the intent record could not be written
    AUDIT_INTENT_UNSYNCED,  // the intent record's directory could not be synced; it was removed
    AUDIT_INTENT_STAYS,     // the same, and the record could not be removed: the next start settles it
    AUDIT_EARLIER_CHANGE,   // an earlier change on the node is not settled
};

// "Level of <name> <old> -> <new>, notice <n>"
void Audit_Level_Changed(const char *name, unsigned old_level, unsigned new_level, int32_t notice);
// "Own level of <name> <old> -> <new>"
void Audit_Own_Level_Changed(const char *name, unsigned old_level, unsigned new_level);
// "Level of <name> not changed: protected user"
void Audit_Protected(const char *name);
// "Level of <name> not changed: <typed> out of range 1-255"
void Audit_Out_Of_Range(const char *name, const char *typed);
// "Level of <name> not changed: notice failed, <why>"
void Audit_Notice_Failed(const char *name, Audit_Failure why);
// "Level of <name> not changed: notice base not usable, <file>: <cause>"
void Audit_Base_Unusable(const char *name, const char *why);
// "Level of <name> not changed: door directory not writable, <dir>: <cause>"
void Audit_Dir_Unwritable(const char *name, const char *why);
// "Level of <name> not changed: protected list not readable, <file>: <cause>"
void Audit_List_Unreadable(const char *name, const char *why);
// "Level of <name> not changed: <why>" (before anything was written)
void Audit_Not_Changed(const char *name, Audit_Failure why);
// "Level change of <name> <old> -> <new>, notice <n> (<msgid>), <left_by>:
// <outcome>", as the start-up ("left by an earlier run") or the next change
// settles an intent record.
void Audit_Intent_Settled(const char *name, unsigned old_level, unsigned new_level, long notice,
                          const char *msgid, const char *left_by, const char *outcome);
// "Base header of <base> set from its index with notice <n>: ActiveMsgs
// <a> -> <a'>, ModCounter <m> -> <m'> (<why>)": counters another program
// left that could not be right, repaired by a post.
void Audit_Counters_Set(const char *base, int32_t notice, const uint32_t old_counters[2],
                        const uint32_t new_counters[2], int64_t records);
// "<file> not removed: <cause>": an intent record that stays although its
// change is done (errno value cause).
void Audit_Intent_Not_Removed(const char *file, int cause);
// "TEMPMSG.TMP not replaced, notice <n> posted: <cause>"
void Audit_Notice_File_Not_Placed(int32_t notice, int cause);
// "Level of <name> not changed: write-back failed, notice <n> posted", or
// "Own level of <name> not changed: write-back failed" (notice < 0)
void Audit_Write_Back_Failed(const char *name, int32_t notice);
