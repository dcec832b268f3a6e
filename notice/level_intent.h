// The intent record of a level change with a notice: a small file of the
// door's own in the door's directory, one per node (LEVELINT.<node>), that
// says which record gets which level and which notice announces it.  It is
// written and synced before the notice's first byte reaches the base and
// removed once the record is written, so a process killed between the two
// (a kill, an out-of-memory end, a power cut) leaves it behind; the next
// start of the door on that node settles it.  Owns the record's file name.
#pragma once

#include <cstdint>

// Writes this node's intent record through a fresh file renamed into place,
// synced with its directory: the record at byte position pos, the user's
// name (converted), old and new level, and the notice it will be (number
// and MSGID), with the base and the user file it is about.  1 when on disk.
int Level_Intent_Write(int32_t pos, const char *name, uint16_t old_level, uint8_t new_level,
                       int32_t notice, const char *msgid);
// Removes this node's intent record once the record is written.
void Level_Intent_Remove(void);

// At start-up, with ufp open: settles an intent record this node left.
// Its notice in the base and the record still with the same name and the
// old level: the new level is written and logged.  The notice not in the
// base: the change never happened; the record is dropped.  The record
// already at the new level: dropped.  Anything else (the record changed,
// the base or the user file unreadable, a file that is not the door's own)
// is logged and left for the sysop.  The base's lock is held meanwhile.
void Level_Intent_Settle(void);

// At start-up: removes the door's own notice files that a killed run left
// (TEMPMSG.xxxxxx as mkstemp names them): regular files of the door's user,
// never through a symbolic link, and only those untouched for a minute, as
// another node sharing the directory may be posting from one of its own.
void Remove_Stray_Notice_Files(void);

// 1 when ufp is the live user file (reopened if the board replaced it) and
// the record at pos is whole and holds name.  My_Users then holds it with
// its name converted.
int Record_Holds_Name(int32_t pos, const char *name);
