// The write-back of a changed level as the flow names it: New_SE written
// into a record.  The level change's transaction (level_commit.h) calls
// Write_User_Level with its level directly.
#pragma once

#include <cstdint>

// The new level chosen by the current run of the flow; 0 changes nothing.
extern uint8_t New_SE;

// Re-reads the stored record at the selection bar (ChangSE) or at byte
// position pos (ChangSE_atall), sets its Security to New_SE, writes it back
// in place and syncs it to the disk.  Returns 1 when written, 0 when the
// position holds no whole record (nothing is written then) or the write or
// the sync failed.
int ChangSE(void);
int ChangSE_atall(int32_t pos);
