// The last step of a level change: the write-back of the record with its
// new level.
#pragma once

#include <cstdint>

// The new level chosen by the current run of the flow; 0 changes nothing.
extern uint8_t New_SE;

// Re-reads the stored record at the selection bar (ChangSE) or at byte
// position pos (ChangSE_atall), sets its Security to New_SE, writes it back
// in place and flushes it to the file.  Returns 1 when written, 0 when the
// position holds no whole record (nothing is written then) or a write failed.
int ChangSE(void);
int ChangSE_atall(int32_t pos);
