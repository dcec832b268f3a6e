// EXITINFO.BBS: the caller's binary record in one of four forms, chosen by
// the file's size, always read together with DORINFO1.DEF beside it, which
// gives the names, line, security and minutes left.  The record is kept as
// read for the write-back.
#include "kit/board/dropfile_read_exitinfo.h"
#include "kit/board/dropfile_read_dorinfo.h"
#include "kit/board/dropfile_search.h"
#include "kit/board/dropfile_text.h"
#include "kit/board/nocase_path.h"

#include "kit/odkit.h"

#include <cstring>

ExitInfoRecord exitinfo_record;

constexpr size_t HANDLE_WIDTH = 35;
// Offsets in the record (little-endian fields).
constexpr size_t RA2_ELAPSED = 721;     // minutes used today
constexpr size_t RA2_HANDLE = 507;      // String[35]
constexpr size_t OLD_ELAPSED = 387;     // 158-byte user record forms
constexpr size_t RA1_HANDLE = 929;      // USERSXI record of the extension

static int16_t word_at(size_t offset)
{
    const unsigned char *p = exitinfo_record.data + offset;
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

// A length-prefixed string of the record, cut to width bytes.
static void pascal_string(char *dst, size_t offset, size_t width)
{
    size_t n = exitinfo_record.data[offset];
    if (n > width) n = width;
    char text[HANDLE_WIDTH + 1];
    memcpy(text, exitinfo_record.data + offset + 1, n);
    text[n] = 0;
    drop_copy_name(dst, text, width);
}

// The form by size, and how many bytes of the file it takes; 0 for a file
// too short for any form.
static uint8_t form_of(long size, size_t *length)
{
    if (size >= static_cast<long>(EXITINFO_RA2)) { *length = EXITINFO_RA2; return DROPFILE_EXITINFO_RA2; }
    if (size >= static_cast<long>(EXITINFO_EXT)) { *length = EXITINFO_EXT; return DROPFILE_EXITINFO_EXT; }
    if (size > static_cast<long>(EXITINFO_BASE)) {
        *length = size < static_cast<long>(EXITINFO_902) ? static_cast<size_t>(size) : EXITINFO_902;
        return DROPFILE_EXITINFO_902;
    }
    if (size >= static_cast<long>(EXITINFO_MIN)) { *length = static_cast<size_t>(size); return DROPFILE_EXITINFO; }
    return 0;
}

bool dropfile_read_exitinfo(const char *path, const char *dir)
{
    memset(&exitinfo_record, 0, sizeof exitinfo_record);
    FILE *fp = drop_open_read(path, &exitinfo_record.identity);
    if (!fp) return false;
    size_t length = 0;
    uint8_t form = 0;
    if (fseek(fp, 0, SEEK_END) == 0) form = form_of(ftell(fp), &length);
    bool read = form != 0 && fseek(fp, 0, SEEK_SET) == 0 &&
                fread(exitinfo_record.data, 1, length, fp) == length;
    fclose(fp);
    if (!read) return false;
    exitinfo_record.length = length;

    char dorinfo[DROP_PATH_CAP];
    time_t unused;
    if (!nocase_find(dir, "DORINFO1.DEF", dorinfo, sizeof dorinfo, &unused) ||
        !dropfile_read_dorinfo(dorinfo))
        return false;

    if (form == DROPFILE_EXITINFO_RA2) {
        od_control.user_time_used = word_at(RA2_ELAPSED);
        pascal_string(od_control.user_handle, RA2_HANDLE, HANDLE_WIDTH);
    } else {
        od_control.user_time_used = word_at(OLD_ELAPSED);
        if (form == DROPFILE_EXITINFO_EXT) pascal_string(od_control.user_handle, RA1_HANDLE, HANDLE_WIDTH);
    }
    od_control.od_info_type = form;
    return true;
}
