// CRC-32 of a name as JAM indexes it; see crc32.h.  Bitwise rather than
// table-driven: names are at most a few dozen bytes, one per notice.
#include "notice/crc32.h"

constexpr uint32_t CRC_POLYNOMIAL = 0xEDB88320u;

uint32_t Jam_Name_Crc(const char *text, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; i++) {
        uint8_t byte = (uint8_t)text[i];
        if (byte >= 'A' && byte <= 'Z') byte = (uint8_t)(byte - 'A' + 'a');
        crc ^= byte;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? (crc >> 1) ^ CRC_POLYNOMIAL : crc >> 1;
    }
    return crc;
}
