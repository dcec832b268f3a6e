// EXITINFO.BBS at the end of the call: the record kept as read, with the
// caller's values that the call holds put into their fields, written back
// over the start of the file in one write.  Bytes the call does not hold
// (flags, credit, counters, dates, menu stack, the rest of the file beyond
// the form) stay as the board wrote them.
#include "kit/board/dropfile_write_exitinfo.h"
#include "kit/board/dropfile.h"
#include "kit/board/dropfile_read_exitinfo.h"

#include "kit/odkit.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

constexpr size_t NAME_WIDTH = 35;
constexpr size_t LOCATION_WIDTH = 25;
constexpr size_t USER_RECORD = 241;   // the caller's user record in every form
constexpr size_t USER_NAME = USER_RECORD + 0;
constexpr size_t USER_LOCATION = USER_RECORD + 36;

// RemoteAccess 2.x record.
constexpr size_t RA2_SECURITY = 691;
constexpr size_t RA2_ELAPSED = 721;     // minutes used today
constexpr size_t RA2_TIME_LIMIT = 1293;

// The old forms with the 158-byte user record.
constexpr size_t OLD_SECURITY = 373;
constexpr size_t OLD_ELAPSED = 387;
constexpr size_t OLD_TIME_LIMIT = 435;
// The QuickBBS form is written back as far as its 2.75 definition goes.
constexpr size_t QBBS_WRITTEN = 644;

constexpr long WORD_MAX = 65535;
constexpr long INTEGER_MAX = 32767;

static_assert(RA2_TIME_LIMIT + 2 <= EXITINFO_RA2);
static_assert(OLD_TIME_LIMIT + 2 <= EXITINFO_MIN);

static void put_word(unsigned char *record, size_t offset, long value, long max)
{
    if (value < 0) value = 0;
    if (value > max) value = max;
    record[offset] = static_cast<unsigned char>(value & 0xFF);
    record[offset + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

// A signed 16-bit field, written as it stands.
static void put_integer(unsigned char *record, size_t offset, int16_t value)
{
    uint16_t bits = static_cast<uint16_t>(value);
    record[offset] = static_cast<unsigned char>(bits & 0xFF);
    record[offset + 1] = static_cast<unsigned char>(bits >> 8);
}

static long integer_at(const unsigned char *record, size_t offset)
{
    return static_cast<int16_t>(record[offset] | (record[offset + 1] << 8));
}

// A length-prefixed string; the bytes after the text keep what they held.
static void put_string(unsigned char *record, size_t offset, size_t width, const char *text)
{
    size_t n = strnlen(text, width);
    record[offset] = static_cast<unsigned char>(n);
    memcpy(record + offset + 1, text, n);
}

// How many bytes of the record the form writes back.
static size_t written_length(void)
{
    size_t length = exitinfo_record.length;
    switch (od_control.od_info_type) {
    case DROPFILE_EXITINFO_RA2: return EXITINFO_RA2;
    case DROPFILE_EXITINFO_EXT: return EXITINFO_EXT;
    case DROPFILE_EXITINFO_902: return length < QBBS_WRITTEN ? length : QBBS_WRITTEN;
    default: return length < EXITINFO_BASE ? length : EXITINFO_BASE;
    }
}

bool dropfile_write_exitinfo(const char *path, int call_minutes, const char **why)
{
    *why = nullptr;
    size_t length = written_length();
    if (length < EXITINFO_MIN || length > exitinfo_record.length) {
        *why = "no whole record of it was read";
        return false;
    }

    static unsigned char record[EXITINFO_RA2];
    memcpy(record, exitinfo_record.data, length);
    put_string(record, USER_NAME, NAME_WIDTH, od_control.user_name);
    put_string(record, USER_LOCATION, LOCATION_WIDTH, od_control.user_location);
    if (od_control.od_info_type == DROPFILE_EXITINFO_RA2) {
        put_word(record, RA2_SECURITY, od_control.user_security, WORD_MAX);
        put_integer(record, RA2_ELAPSED, od_control.user_time_used);
        // The minutes left at the end.
        put_word(record, RA2_TIME_LIMIT, od_control.user_timelimit, WORD_MAX);
    } else {
        put_word(record, OLD_SECURITY, od_control.user_security, WORD_MAX);
        put_integer(record, OLD_ELAPSED, od_control.user_time_used);
        // The board counts the time left from its own limit, so the limit
        // moves by the minutes granted or taken during the call.
        long granted = od_control.user_timelimit + call_minutes - call_start.minutes_at_start;
        put_word(record, OLD_TIME_LIMIT, integer_at(record, OLD_TIME_LIMIT) + granted, INTEGER_MAX);
    }

    const int fd = drop_open_write_back(path, exitinfo_record.identity, why);
    if (fd < 0) return false;
    ssize_t n;
    do n = pwrite(fd, record, length, 0);
    while (n < 0 && errno == EINTR);
    const int error = n < 0 ? errno : ENOSPC;   // a short write: no room
    bool ok = close(fd) == 0 && n == static_cast<ssize_t>(length);
    if (!ok) *why = strerror(error);
    return ok;
}
