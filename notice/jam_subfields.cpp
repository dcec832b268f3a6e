// Header subfields and message identifiers; see jam_subfields.h.
#include "notice/jam_subfields.h"

#include "notice/crc32.h"
#include "notice/file_block.h"

#include <cstddef>
#include <cstring>
#include <ctime>
#include <sys/random.h>
#include <unistd.h>

const char Jam_Program_Id[] = "VARNO1.1 ";
// The array also holds a terminating NUL, which is not part of the identifier and is not counted.
static_assert(sizeof Jam_Program_Id - 1 == JAM_PROGRAM_ID_LENGTH);

// Subfields read with the header in one read; a header with more has the
// rest read after it.  A notice's take 150 to 220 bytes.
constexpr size_t SUBFIELDS_WITH_HEADER = 256;

int Jam_Read_Header(int jhr_fd, int64_t jhr_length, int64_t pos, JAMHDRrecord *header,
                    uint8_t *subfields, size_t *length)
{
    *length = 0;
    if (pos < JAM_BASE_HEADER_SIZE || pos + (int64_t)sizeof *header > jhr_length) return 0;
    const int64_t in_file = jhr_length - pos - (int64_t)sizeof *header;
    uint8_t block[sizeof *header + SUBFIELDS_WITH_HEADER];
    const size_t first = (size_t)(in_file < (int64_t)SUBFIELDS_WITH_HEADER ? in_file : (int64_t)SUBFIELDS_WITH_HEADER);
    if (!read_at(jhr_fd, pos, block, sizeof *header + first)) return 0;
    memcpy(header, block, sizeof *header);
    if (memcmp(header->Signature, "JAM", 4) != 0) return 0;
    const size_t want = header->SubFieldLen < JAM_SUBFIELDS_SIZE ? header->SubFieldLen : JAM_SUBFIELDS_SIZE;
    if ((int64_t)want > in_file) return 0;
    const size_t had = want < first ? want : first;
    memcpy(subfields, block + sizeof *header, had);
    if (want > had && !read_at(jhr_fd, pos + (int64_t)(sizeof *header + had), subfields + had, want - had)) return 0;
    *length = want;
    return 1;
}

int Jam_Subfield(const uint8_t *subfields, size_t length, int32_t type, const uint8_t **data,
                 size_t *data_length)
{
    // The condition ensures a whole subfield head is left, so at never passes length and the
    // subtraction below cannot wrap.
    for (size_t at = 0; at + sizeof(SubHdr) <= length;) {
        SubHdr head;
        memcpy(&head, subfields + at, sizeof head);
        at += sizeof head;
        const size_t n = (uint32_t)head.MsgLen;
        // Compared with what is left instead of adding n to at, which could overflow for a huge
        // length. With 20 bytes and an 8-byte head, 12 data bytes fit and 13 end the search.
        if (n > length - at) return 0;
        if (head.MsgId == type) {
            *data = subfields + at;
            *data_length = n;
            return 1;
        }
        at += n;
    }
    return 0;
}

// The serial of a message identifier "<address> <hex>" of this address, or
// -1 when data is in another form.
static int64_t serial_of(const char *data, size_t length, const char *address, size_t addr_len)
{
    // After the address come a space and one to eight digits: for an 11-byte address, 13 to 20
    // bytes in all. Eight hex digits fit in 32 bits, so a serial is never negative and -1 stays
    // free for "no serial".
    if (length <= addr_len + 1 || length > addr_len + 9) return -1;
    if (memcmp(data, address, addr_len) != 0 || data[addr_len] != ' ') return -1;
    int64_t serial = 0;
    for (size_t i = addr_len + 1; i < length; i++) {
        char c = data[i];
        // Only lower-case hex digits are accepted; "1F" gives -1, while "1f" gives 31.
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return -1;
        serial = serial * 16 + digit;
    }
    return serial;
}

size_t Jam_Recent_Index(const JamBase *base, int64_t records, JDXStru *entries)
{
    const int64_t first = records > JAM_SERIAL_LOOKBACK ? records - JAM_SERIAL_LOOKBACK : 0;
    const size_t count = (size_t)(records - first);
    if (count == 0 || !read_at(base->jdx_fd, first * (int64_t)sizeof(JDXStru), entries, count * sizeof(JDXStru)))
        return 0;
    return count;
}

/* ==== Serials ==== */

constexpr uint32_t SERIAL_LOW = 0x10000000u;   // the smallest serial of eight digits
constexpr int SERIAL_DRAWS = 8;                // draws before the look-back decides

Jam_Serial_Source_Function Jam_Serial_Source = Jam_Random_Serial;

uint32_t Jam_Random_Serial(void)
{
    uint32_t value;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) == (ssize_t)sizeof value) return value;
    // No random bytes yet (early at boot): the clock's nanoseconds and the
    // process, mixed, still differ between two nodes.
    static uint32_t calls;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = (uint64_t)now.tv_nsec ^ ((uint64_t)now.tv_sec << 30) ^ ((uint64_t)getpid() << 16) ^ ++calls;
    x = (x ^ (x >> 31)) * 0x9E3779B97F4A7C15ull;
    return (uint32_t)(x ^ (x >> 29));
}

int64_t Jam_Subfields_Serial(const uint8_t *subfields, size_t length, const char *address, size_t addr_len)
{
    const uint8_t *data;
    size_t data_length;
    if (!Jam_Subfield(subfields, length, SUB_MSGID, &data, &data_length)) return -1;
    return serial_of((const char *)data, data_length, address, addr_len);
}

static bool among(uint32_t serial, const uint32_t *seen, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (seen[i] == serial) return true;
    return false;
}

uint32_t Jam_New_Serial(const uint32_t *seen, size_t count)
{
    uint32_t serial = 0;
    for (int draw = 0; draw < SERIAL_DRAWS; draw++) {
        serial = SERIAL_LOW + Jam_Serial_Source() % (UINT32_MAX - SERIAL_LOW + 1);
        if (!among(serial, seen, count)) return serial;
    }
    // A source that keeps repeating itself: the next serial free of the
    // look-back's, counted on from the last draw.
    while (among(serial, seen, count)) serial = serial == UINT32_MAX ? SERIAL_LOW : serial + 1;
    return serial;
}

/* ==== The header's digest ==== */

uint32_t Jam_Header_Digest(const JAMHDRrecord &header, const uint8_t *subfields, size_t length)
{
    // The lasting fields, by their places in the record.
    static const struct {
        size_t at, length;
    } lasting[] = {
        {offsetof(JAMHDRrecord, Signature), offsetof(JAMHDRrecord, TimeRead)},   // to SubFieldLen
        {offsetof(JAMHDRrecord, DateWrite), 4},
        {offsetof(JAMHDRrecord, MsgNum), 4},
        {offsetof(JAMHDRrecord, Offset), 12},   // Offset, TxtLen, PasswordCrc
    };
    const uint8_t *bytes = (const uint8_t *)&header;
    uint32_t crc = CRC_START;
    for (const auto &part : lasting) crc = Crc32_Bytes(crc, bytes + part.at, part.length);
    return Crc32_Bytes(crc, subfields, length);
}
