// EXITINFO.BBS, read in each of its forms, and the record kept as read for
// the write-back.
#pragma once

#include "kit/board/dropfile_open.h"

#include <cstddef>

constexpr size_t EXITINFO_MIN = 452;
constexpr size_t EXITINFO_BASE = 476;
constexpr size_t EXITINFO_EXT = 1493;       // base and its 1017-byte extension
constexpr size_t EXITINFO_902 = 902;
constexpr size_t EXITINFO_RA2 = 2363;

// The EXITINFO.BBS record in the form it was read.
struct ExitInfoRecord {
    DropIdentity identity;
    size_t length;
    unsigned char data[EXITINFO_RA2];
};
extern ExitInfoRecord exitinfo_record;

// Reads EXITINFO.BBS at path with the DORINFO1.DEF in dir beside it; fills
// the call values and od_info_type.  False when it cannot be read in full.
bool dropfile_read_exitinfo(const char *path, const char *dir);
