// The active messages of a measured base; see jam_count.h.
#include "notice/jam_count.h"

#include "notice/file_block.h"

#include <cstring>

// Walks the index of an already measured base and counts the records whose header is whole, signed
// "JAM" and not marked deleted.
Jam_Status Jam_Count_Measured(const JamBase *base, uint32_t *count)
{
    *count = 0;
    const int64_t records = base->length.jdx / (int64_t)sizeof(JDXStru);
    for (int64_t k = 0; k < records; k++) {
        JDXStru entry;
        JAMHDRrecord header;
        if (!read_at(base->jdx_fd, k * (int64_t)sizeof entry, &entry, sizeof entry)) return JAM_BASE_DAMAGED;
        // Going through uint32_t keeps an offset above 2 GB positive, and in 64 bits adding the
        // 76-byte header cannot overflow.
        const int64_t pos = (uint32_t)entry.HdrOfs;
        if ((uint32_t)entry.HdrOfs == JAM_NO_HEADER || pos < JAM_BASE_HEADER_SIZE ||
            pos + (int64_t)sizeof header > base->length.jhr)
            continue;
        if (!read_at(base->jhr_fd, pos, &header, sizeof header) || memcmp(header.Signature, "JAM", 4) != 0)
            continue;
        if (!((uint32_t)header.Attrib & JAM_ATTRIB_DELETED)) (*count)++;
    }
    return JAM_OK;
}
