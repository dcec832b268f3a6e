// Looking messages up in an open JAM base (jam.h's handle, its lock held):
// one by its index record, one by its message identifier, a later notice
// of this door to the same user or to anyone, and the messages that the
// index makes visible and are not deleted, as the base header's ActiveMsgs
// should count them.  For the settling of
// a level change whose post was cut off, and for a sysop's check of a base.
// Each header and subfield length is checked against the files, so a
// damaged base gives an answer, never a crash.
#pragma once

#include "notice/jam.h"

#include <cstddef>
#include <cstdint>

constexpr size_t JAM_NAME_FIELD_SIZE = 101;   // a name subfield holds up to 100 bytes

// One message of the base: its index record, header and receiver.
struct JamFound {
    int64_t record;                      // index record number; -1: none found
    int64_t hdr_pos;
    JAMHDRrecord header;
    char receiver[JAM_NAME_FIELD_SIZE];  // NUL-terminated, cut to 100 bytes
    bool door_notice;                    // its program identifier is this door's
};

// The message of index record record: JAM_OK with *found (found->record
// -1 when there is no such record or it leads to no whole header), or
// JAM_BASE_DAMAGED when the index cannot be read.
Jam_Status Jam_Message_At(JamBase *base, int64_t record, JamFound *found);
// The newest message whose MSGID subfield is msgid: JAM_OK with *found
// (found->record -1 when no index record leads to one), or
// JAM_BASE_DAMAGED when the index cannot be read.
Jam_Status Jam_Find_Msgid(JamBase *base, const char *msgid, JamFound *found);
// The newest notice of this door to receiver (the name's bytes exactly;
// null: to anyone) among the index records after record: JAM_OK with
// *found (found->record -1 when there is none), deleted ones counted (a
// deleted notice still tells of a change).
Jam_Status Jam_Later_Notice(JamBase *base, int64_t record, const char *receiver, JamFound *found);
// The index records that lead to a header not marked deleted, into *count.
Jam_Status Jam_Count_Active(JamBase *base, uint32_t *count);
