// zevozivu-admin check, item by item: what the door would meet at its next
// start, each item one line "ok", "warn" or "FAIL" with the file and the
// cause.  Nothing is written; the exit status is 1 when a line is FAIL.
#pragma once

#include "admin/admin_check_line.h"

// The items, in the order the door meets them (from the start directory:
// the configuration, the log; in the door's directory: the drop file, the
// door directory, then the user file and the notice base, in
// admin_check_users.h and admin_check_base.h).  false when the door would
// not start on it (the rest is not checked).
bool Check_Config(int config_status);
void Check_Log(void);
void Check_Drop_File(void);
void Check_Door_Dir(bool entered);
