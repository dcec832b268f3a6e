// The board as zevozivu-admin finds it: door.cfg read with the door's
// keyword handler, the log opened when a command writes it, and the move
// to DoorDir, in the order the door takes them (the log's path, like
// door.cfg's, counts from the start directory).
#pragma once

// Reads door.cfg and enters DoorDir; with_log, opens the log between the
// two (its entry line names od_control.user_name).  1 when done; else 0
// with one line on standard error saying what stopped it.
int Admin_Open_Board(bool with_log);

// The notice base's path as this system names it (JAMName), into out (cap
// bytes); 0, refused on standard error, when there is none or it does not
// fit.
int Admin_Base_Path(char *out, unsigned cap);
