// Looking messages up in a JAM base; see jam_lookup.h.
#include "notice/jam_lookup.h"

#include "notice/file_block.h"
#include "notice/jam_count.h"
#include "notice/jam_subfields.h"

#include <cstring>

// The message of index record k into *found; 0 when the record cannot be
// read, 1 with found->record -1 when it leads to no whole header.
static int read_message(const JamBase *base, int64_t k, JamFound *found, char *msgid, size_t msgid_cap,
                        size_t *msgid_length)
{
    memset(found, 0, sizeof *found);
    found->record = -1;
    *msgid_length = 0;
    JDXStru entry;
    if (!read_at(base->jdx_fd, k * (int64_t)sizeof entry, &entry, sizeof entry)) return 0;
    uint8_t subfields[JAM_SUBFIELDS_SIZE];
    size_t length;
    const int64_t pos = (uint32_t)entry.HdrOfs;
    // Not a failure: the caller gets 1 with record still -1, and can go on to the next index
    // record.
    if ((uint32_t)entry.HdrOfs == JAM_NO_HEADER ||
        !Jam_Read_Header(base->jhr_fd, base->length.jhr, pos, &found->header, subfields, &length))
        return 1;
    found->record = k;
    found->hdr_pos = pos;
    const uint8_t *data;
    size_t n;
    if (Jam_Subfield(subfields, length, SUB_RECEIVERNAME, &data, &n)) {
        // A longer name is cut to leave the last byte alone, which the memset above made the
        // terminator.
        if (n > sizeof found->receiver - 1) n = sizeof found->receiver - 1;
        memcpy(found->receiver, data, n);
    }
    found->door_notice = Jam_Subfield(subfields, length, SUB_PID, &data, &n) &&
                         n == JAM_PROGRAM_ID_LENGTH && memcmp(data, Jam_Program_Id, n) == 0;
    // msgid gets no terminator, so the caller must compare by length. An identifier longer than
    // msgid_cap is not copied and its length stays 0.
    if (msgid && Jam_Subfield(subfields, length, SUB_MSGID, &data, &n) && n <= msgid_cap) {
        memcpy(msgid, data, n);
        *msgid_length = n;
    }
    return 1;
}

Jam_Status Jam_Message_At(JamBase *base, int64_t record, JamFound *found)
{
    memset(found, 0, sizeof *found);
    found->record = -1;
    const Jam_Status measured = Jam_Measure(base);
    if (measured != JAM_OK) return measured;
    // The whole record must lie within the index: with 20 bytes, record 1 ends at 16 and is read,
    // while record 2 would end at 24 and gives JAM_OK with record -1.
    if (record < 0 || (record + 1) * (int64_t)sizeof(JDXStru) > base->length.jdx) return JAM_OK;
    size_t unused;
    return read_message(base, record, found, nullptr, 0, &unused) ? JAM_OK : JAM_BASE_DAMAGED;
}

static int64_t records_of(const JamBase *base)
{
    // The division drops a torn record at the end: 20 bytes count as 2 records.
    return base->length.jdx / (int64_t)sizeof(JDXStru);
}

// Returns JAM_OK whether or not the identifier is found, so the caller must look at found->record,
// which is -1 for a miss. The base is measured first because read_message checks headers against
// the measured length.
Jam_Status Jam_Find_Msgid(JamBase *base, const char *msgid, JamFound *found)
{
    memset(found, 0, sizeof *found);
    found->record = -1;
    const Jam_Status measured = Jam_Measure(base);
    if (measured != JAM_OK) return measured;
    const size_t id_length = strlen(msgid);
    // From the newest record down, so that of two messages with the same identifier the later one
    // is found.
    for (int64_t k = records_of(base) - 1; k >= 0; k--) {
        char id[JAM_MSGID_SIZE];
        size_t length;
        if (!read_message(base, k, found, id, sizeof id, &length)) return JAM_BASE_DAMAGED;
        if (found->record >= 0 && length == id_length && memcmp(id, msgid, id_length) == 0) return JAM_OK;
    }
    // read_message filled found with the last record it looked at, which did not match; it is
    // cleared so that the caller does not take it for a hit.
    memset(found, 0, sizeof *found);
    found->record = -1;
    return JAM_OK;
}

// Finds the newest door notice after record, to receiver or, when that is null, to anyone. With 5
// index records and record 2 it tries 4, then 3; a record of -1 searches the whole index. When
// measuring fails, found is left as the caller had it.
Jam_Status Jam_Later_Notice(JamBase *base, int64_t record, const char *receiver, JamFound *found)
{
    const Jam_Status measured = Jam_Measure(base);
    if (measured != JAM_OK) return measured;
    for (int64_t k = records_of(base) - 1; k > record; k--) {
        size_t unused;
        if (!read_message(base, k, found, nullptr, 0, &unused)) return JAM_BASE_DAMAGED;
        if (found->record >= 0 && found->door_notice && (!receiver || strcmp(found->receiver, receiver) == 0))
            return JAM_OK;
    }
    memset(found, 0, sizeof *found);
    found->record = -1;
    return JAM_OK;
}

// Measures before counting, since Jam_Count_Measured relies on the lengths in base; a failed
// measurement is passed on with a count of 0.
Jam_Status Jam_Count_Active(JamBase *base, uint32_t *count)
{
    *count = 0;
    const Jam_Status measured = Jam_Measure(base);
    return measured != JAM_OK ? measured : Jam_Count_Measured(base, count);
}
