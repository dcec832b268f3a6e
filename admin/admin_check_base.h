// zevozivu-admin check: the notice base and who else may touch it, and the
// intent records a killed run left.
#pragma once

#include "admin/admin_check_line.h"

// The notice base as the door's start checks it.
void Check_Notice_Base(void);
// LEVELINT.<node> files left in the door's directory, each judged as the
// door's next start on that node would settle it (nothing is written).
void Check_Intents(void);
