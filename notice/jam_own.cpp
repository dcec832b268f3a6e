// A planned message's places in a base; see jam_own.h.
#include "notice/jam_own.h"

#include "notice/crc32.h"
#include "notice/file_block.h"
#include "notice/jam_subfields.h"

#include <cstring>

constexpr size_t TEXT_CHUNK = 8192;

int64_t Jam_Own_Record(const JamPlaces &places)
{
    return places.after.jdx / (int64_t)sizeof(JDXStru) - 1;
}

// The planned places make sense: each file ends after it began, the header
// begins behind the base header and holds no more subfields than a plan
// makes, and the index record is the whole record at the end of the index
// as it was (a torn record there it replaces).
static int sound_places(const JamPlaces &p)
{
    const int64_t header = p.after.jhr - p.before.jhr;
    return p.before.jhr >= JAM_BASE_HEADER_SIZE && header >= (int64_t)sizeof(JAMHDRrecord) &&
           header <= (int64_t)(sizeof(JAMHDRrecord) + JAM_SUBFIELDS_SIZE) && p.after.jdt >= p.before.jdt &&
           p.before.jdt >= 0 && p.after.jdx % (int64_t)sizeof(JDXStru) == 0 &&
           p.after.jdx - (int64_t)sizeof(JDXStru) <= p.before.jdx && p.after.jdx > p.before.jdx;
}

// 1 when the whole header at its place has the planned length and digest.
static int own_header(const JamBase *base, const JamPlaces &p)
{
    if (p.after.jhr > base->length.jhr) return 0;
    JAMHDRrecord header;
    uint8_t subfields[JAM_SUBFIELDS_SIZE];
    size_t length;
    if (!Jam_Read_Header(base->jhr_fd, base->length.jhr, p.before.jhr, &header, subfields, &length)) return 0;
    if ((int64_t)(sizeof header + header.SubFieldLen) != p.after.jhr - p.before.jhr) return 0;
    return Jam_Header_Digest(header, subfields, length) == p.header_digest;
}

// 1 when the text at its place has the planned digest; -1 when the file
// cannot be read.
static int own_text(const JamBase *base, const JamPlaces &p)
{
    if (p.after.jdt > base->length.jdt) return 0;
    uint8_t chunk[TEXT_CHUNK];
    uint32_t crc = CRC_START;
    for (int64_t at = p.before.jdt; at < p.after.jdt;) {
        const size_t n = (size_t)(p.after.jdt - at < (int64_t)sizeof chunk ? p.after.jdt - at : (int64_t)sizeof chunk);
        if (!read_at(base->jdt_fd, at, chunk, n)) return -1;
        crc = Crc32_Bytes(crc, chunk, n);
        at += (int64_t)n;
    }
    return crc == p.text_digest;
}

// The index records from the planned one on (those written since it was
// planned): the first that leads to the header's place (own->record), and
// whether any leads into the planned header's bytes or to a header whose
// text reaches into the planned text's.  0 when the index cannot be read.
static int led_to(const JamBase *base, const JamPlaces &p, JamOwn *own)
{
    const int64_t records = base->length.jdx / (int64_t)sizeof(JDXStru);
    for (int64_t k = Jam_Own_Record(p); k < records; k++) {
        JDXStru entry;
        JAMHDRrecord found;
        if (!read_at(base->jdx_fd, k * (int64_t)sizeof entry, &entry, sizeof entry)) return 0;
        const int64_t pos = (uint32_t)entry.HdrOfs;
        if (pos == p.before.jhr && own->record < 0) own->record = k;
        if (pos >= p.before.jhr && pos < p.after.jhr) own->header_led_to = true;
        if (pos < JAM_BASE_HEADER_SIZE || pos + (int64_t)sizeof found > base->length.jhr ||
            !read_at(base->jhr_fd, pos, &found, sizeof found) || memcmp(found.Signature, "JAM", 4) != 0)
            continue;
        const int64_t text = (uint32_t)found.Offset, text_end = text + (uint32_t)found.TxtLen;
        if (text < p.after.jdt && text_end > p.before.jdt) own->text_led_to = true;
    }
    return 1;
}

Jam_Status Jam_Find_Own(JamBase *base, const JamPlaces &places, JamOwn *own)
{
    memset(own, 0, sizeof *own);
    own->record = -1;
    const Jam_Status measured = Jam_Measure(base);
    if (measured != JAM_OK) return measured;
    if (!sound_places(places)) return JAM_OK;
    const int text = own_text(base, places);
    if (text < 0 || !led_to(base, places, own)) return JAM_BASE_DAMAGED;
    own->header = own_header(base, places) == 1;
    own->text = text == 1;
    own->header_last = own->header && base->length.jhr == places.after.jhr;
    own->text_last = own->text && base->length.jdt == places.after.jdt;
    return JAM_OK;
}

int Jam_Own_Posted(const JamOwn &own)
{
    return own.record >= 0 && own.header && own.text;
}
