// zevozivu-admin check: the user file as the door opens it, and NOEDIT.TXT.
#pragma once

#include "admin/admin_check_line.h"

// USERS.BBS; true when the door can use it (ufp is then open on it).
bool Check_User_File(void);
// NOEDIT.TXT; compare: with the names of the user file's records.
void Check_No_Edit(bool compare);
