// The door's own directory (DoorDir, else the start directory), where each
// notice's private file, TEMPMSG.TMP and the intent record LEVELINT.<node>
// are written: without them another user's level cannot be changed, so the
// directory is checked at start-up, where one that cannot be written is
// named as a start-up note, and again before each change of another user,
// which is refused before the level is asked while it stays so.  The
// operator's own record needs none of these files.
#pragma once

#include <cstddef>

// Row 22, column 55: a change of another user refused for it.
extern const char Dir_Unwritable_Text[];

// Size of the text Door_Dir_Writable writes.
constexpr size_t DOOR_DIR_TEXT_SIZE = 1100;

// 1 when the door's directory takes new files; else 0 with why
// (DOOR_DIR_TEXT_SIZE bytes): the directory and the cause.
int Door_Dir_Writable(char *why);
// The start-up check: when the directory cannot be written, the start-up
// note "Door directory not writable: <dir>: <cause>" (log, the board's
// standard output when it keeps it, local console).
void Check_Door_Dir_At_Start(void);
