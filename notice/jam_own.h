// What an open JAM base (jam.h's handle, its lock held) holds at the places
// a planned message's bytes were to go, judged by the digests the plan
// made of them: for the settling of a level change cut off before, during
// or after its post, which must tell its own notice from any other node's
// that took the same places after it.  A header or text is its own only
// with the planned bytes at the planned place (its drawn MSGID lies among
// the header's bytes, so no other post has them), and it is posted when an
// index record leads to that header.  Every
// length is checked against the files, so hostile places give an answer,
// never a crash.
#pragma once

#include "notice/jam.h"

#include <cstddef>
#include <cstdint>

// Where a message was planned to go and the digests of its bytes, as an
// intent record keeps them (level_intent.h).
struct JamPlaces {
    JamLengths before, after;    // the files' lengths before it, and where its bytes end
    uint32_t header_digest;      // Jam_Header_Digest of its header
    uint32_t text_digest;        // Crc32_Bytes of its text
};

// What the base holds there.
struct JamOwn {
    int64_t record;     // the first index record from its place on that leads to
                        // its header's place (its own, or one a tool wrote since), or -1
    bool header;        // its header (lasting bytes and subfields) at its place
    bool text;          // its text at its place
    bool header_last;   // its header there ends the .jhr file
    bool text_last;     // its text there ends the .jdt file
    // An index record from its place on leads into its header's bytes, or
    // to a header whose text reaches into its text's: bytes there are no
    // one's to cut.
    bool header_led_to, text_led_to;
};

// Measures the base and looks at each place: JAM_OK with *own, or
// JAM_BASE_DAMAGED when a file cannot be read (places outside a file hold
// nothing of it).
Jam_Status Jam_Find_Own(JamBase *base, const JamPlaces &places, JamOwn *own);
// 1 when the message is posted: header and text its own at their places,
// and an index record leading to the header.
int Jam_Own_Posted(const JamOwn &own);
// The index record number the message was planned to have.
int64_t Jam_Own_Record(const JamPlaces &places);
