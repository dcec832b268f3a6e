// The intent record of a level change with a notice: a small file of the
// door's own in the door's directory, one per node (LEVELINT.<node>), that
// says which record gets which level, which notice announces it, where the
// notice's bytes go in the base and the digests of those bytes.  It is
// written and synced before the notice's first byte reaches the base and
// removed once the record is written, so a process killed between the two
// (a kill, an out-of-memory end, a power cut) leaves it behind; the next
// start of the door on that node, or the next change there, settles it
// (level_settle.h).  It is never written over.  Owns the record's file
// name and form (older doors' records, without lengths or digests, are
// still read), and the clean-up of notice files a killed run left.
#pragma once

#include "notice/jam.h"
#include "users/users_bbs.h"

#include <cstddef>
#include <cstdint>

constexpr size_t INTENT_NAME_SIZE = 32;
constexpr size_t INTENT_PATH_SIZE = 80;

// What an intent record says.
struct LevelIntent {
    int32_t index;                    // record index in the user file
    char name[USER_NAME_MAX + 1];     // the user's name, converted
    uint16_t old_level;
    uint8_t new_level;
    int32_t notice;                   // the notice's number and identifier
    char msgid[JAM_MSGID_SIZE];
    char base[INTENT_PATH_SIZE];      // the JAM base, as the post opened it
    char users[INTENT_PATH_SIZE];     // USERS_BBS_Name as configured
    // The base's lengths before the post and where its bytes end; a record
    // an older door wrote has none.
    bool has_lengths;
    JamLengths before, after;
    // The digests of the notice's header and text (jam_own.h), by which
    // the settling knows its bytes; a record an older door wrote has none.
    bool has_digests;
    uint32_t header_digest, text_digest;
    int64_t written;                  // when the record was written (its file's time)
};

// "LEVELINT.<node>" and tail into out (INTENT_NAME_SIZE bytes).
void Level_Intent_Name(char *out, int node, const char *tail);

enum Intent_Write {
    INTENT_NOT_WRITTEN,   // nothing at the record's name by this write (errno tells why;
                          // EEXIST: a record is there, never written over)
    INTENT_WRITTEN,       // on the disk
    INTENT_NOT_SYNCED,    // at the record's name, but its directory's sync failed
};
// Writes node's intent record through a fresh file renamed into place,
// synced with its directory.  A record that is already at the name (a
// change that is not settled) is never replaced.
Intent_Write Level_Intent_Write(int node, const LevelIntent &intent);
// Removes node's intent record.  1 when removed; 0 when that failed
// (errno tells why).
int Level_Intent_Remove(int node);

enum Intent_Read {
    INTENT_NONE,      // no file of that name
    INTENT_READ,      // read into the record
    INTENT_FOREIGN,   // a file that is not one the door may trust: not a
                      // regular file of the door's own user, a symbolic
                      // link, too large, or not in the record's form
    INTENT_LINKED,    // the door's record, but with another name linked to it
};
// Reads the intent record in file (in the current directory), bounds
// checked as any file in the door's directory.
Intent_Read Level_Intent_Read(const char *file, LevelIntent *intent);

// At start-up: removes the door's own notice files that a killed run left
// (TEMPMSG.xxxxxx as mkstemp names them): regular files of the door's user,
// never through a symbolic link, and only those untouched for a minute, as
// another node sharing the directory may be posting from one of its own.
void Remove_Stray_Notice_Files(void);
