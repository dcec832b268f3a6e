// The JAM base's name checksum: CRC-32 (reflected polynomial 0xEDB88320,
// start value 0xFFFFFFFF, no final inversion) of a name with the ASCII
// letters A-Z lowered.  Readers find a user's mail by comparing it with the
// index's UserCrc, so it must match what the board computes bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

// Checksum of the length bytes at text.
uint32_t Jam_Name_Crc(const char *text, size_t length);
