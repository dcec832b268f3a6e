// The JAM base's checksum: CRC-32 (reflected polynomial 0xEDB88320, start
// value 0xFFFFFFFF, no final inversion).  Of a name with the ASCII letters
// A-Z lowered it is the index's UserCrc: readers find a user's mail by
// comparing the two, so it must match what the board computes bit for bit.
// Of plain bytes it is the digest by which a level change knows its own
// notice again (jam_own.h).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t CRC_START = 0xFFFFFFFFu;

// Checksum of the length bytes at text.
uint32_t Jam_Name_Crc(const char *text, size_t length);
// The checksum crc (CRC_START for none yet) carried on over length more
// bytes at data, as they are.
uint32_t Crc32_Bytes(uint32_t crc, const void *data, size_t length);
