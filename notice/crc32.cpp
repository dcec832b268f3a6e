// CRC-32 as JAM uses it; see crc32.h.  Bitwise rather than table-driven:
// a name is a few dozen bytes, a notice's text under a kilobyte, once per
// change.
#include "notice/crc32.h"

constexpr uint32_t CRC_POLYNOMIAL = 0xEDB88320u;

static uint32_t crc_byte(uint32_t crc, uint8_t byte)
{
    crc ^= byte;
    for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ CRC_POLYNOMIAL : crc >> 1;
    return crc;
}

uint32_t Jam_Name_Crc(const char *text, size_t length)
{
    uint32_t crc = CRC_START;
    for (size_t i = 0; i < length; i++) {
        uint8_t byte = (uint8_t)text[i];
        if (byte >= 'A' && byte <= 'Z') byte = (uint8_t)(byte - 'A' + 'a');
        crc = crc_byte(crc, byte);
    }
    return crc;
}

uint32_t Crc32_Bytes(uint32_t crc, const void *data, size_t length)
{
    const uint8_t *bytes = (const uint8_t *)data;
    for (size_t i = 0; i < length; i++) crc = crc_byte(crc, bytes[i]);
    return crc;
}
