// The board as zevozivu-admin finds it: door.cfg read with the door's
// keyword handler, then the move to DoorDir, as the door takes them (a
// command that writes the log opens it later, od_log_start: its path, like
// door.cfg's, counts from the start directory).
#pragma once

// Reads door.cfg and enters DoorDir.  1 when done; else 0 with one line on
// standard error saying what stopped it.
int Admin_Open_Board(void);

// The notice base's path as this system names it (JAMName), into out (cap
// bytes); 0, refused on standard error, when there is none or it does not
// fit.
int Admin_Base_Path(char *out, unsigned cap);
