// Repairs of an open JAM base (jam.h's handle, its lock held) after a post
// was cut off: the base header's counters brought in line with the index,
// and the bytes of a post that never reached the index cut from the ends of
// .jhr and .jdt.  Each change is synced before it returns.
#pragma once

#include "notice/jam.h"

#include <cstdint>

// Writes active as the base header's ActiveMsgs and raises ModCounter by
// one, so that readers who keep what they read see that the base changed.
// JAM_BASE_DAMAGED when ModCounter cannot be raised without wrapping.
Jam_Status Jam_Set_Active(JamBase *base, uint32_t active);
// Cuts the three files back to the lengths to (each at most its length now).
Jam_Status Jam_Cut_Back(JamBase *base, const JamLengths &to);
