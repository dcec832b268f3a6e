// The messages that a measured JAM base's index makes visible and are not
// deleted, as the base header's ActiveMsgs should count them: for the
// writer, which sets a count that cannot be right from it at a post, and
// for the lookups (jam_lookup.h), which measure the base first.  Every
// header is checked against the file, so a damaged base gives a count,
// never a crash.
#pragma once

#include "notice/jam.h"

#include <cstdint>

// The index records of base (as last measured) that lead to a whole header
// not marked deleted, into *count: JAM_OK, or JAM_BASE_DAMAGED when the
// index cannot be read.
Jam_Status Jam_Count_Measured(const JamBase *base, uint32_t *count);
