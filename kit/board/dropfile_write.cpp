// Writing the door information file back at the end of the call: which kind
// gets what, the text kinds rebuilt from the lines kept at start with the
// values the call holds, and the safe replacement of a file on disk.
#include "kit/board/dropfile_write.h"
#include "kit/board/dropfile.h"
#include "kit/board/dropfile_read_door_sys.h"
#include "kit/board/dropfile_search.h"
#include "kit/board/dropfile_text.h"
#include "kit/board/dropfile_write_exitinfo.h"
#include "kit/board/file_charset.h"
#include "kit/board/number_text.h"

#include "kit/odkit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr size_t NUMBER_CAP = 16;
constexpr size_t NAME_CAP = 40;
// Room for the file as read and every numbered line replaced by a value
// (a name or a number, each under NAME_CAP; in UTF-8 a GB2312 pair of it
// takes at most 3 bytes).
constexpr size_t LINE_OUT_CAP = NAME_CAP * 3 / 2;
constexpr size_t TEXT_CAP = DROP_FILE_CAP + DROP_LINES_MAX * LINE_OUT_CAP;
// Room for the temporary name beside the file: "/.dropXXXXXX".
constexpr size_t TEMP_CAP = DROP_PATH_CAP + 16;
constexpr size_t WRITE_BACK_NOTE_CAP = 400;

// DOOR.SYS lines.
constexpr int DS_NAME = 10, DS_SECURITY = 15, DS_SECONDS = 18, DS_MINUTES = 19;
constexpr int DS_SYSOP = 35, DS_ALIAS = 36;
// CHAIN.TXT lines.
constexpr int CH_SECURITY = 11, CH_SECONDS = 16;
// SFDOORS.DAT lines.
constexpr int SF_MINUTES = 7, SF_SECURITY = 11;
// The short DOOR.SYS: every one of its five lines comes from the call.
constexpr int SHORT_NAME = 1, SHORT_PORT = 2, SHORT_RATE = 3, SHORT_MINUTES = 4, SHORT_GRAPHICS = 5;

/* ==== Replacing a file ==== */

static bool write_all(int fd, const char *data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The temporary name in the file's own directory, so that rename stays on
// one file system.
static bool temp_name_for(const char *path, char *out)
{
    const char *slash = strrchr(path, '/');
    int dir_length = slash ? static_cast<int>(slash - path + 1) : 0;
    int n = snprintf(out, TEMP_CAP, "%.*s.dropXXXXXX", dir_length, path);
    return n > 0 && static_cast<size_t>(n) < TEMP_CAP;
}

// The new file gets the old one's owner and group where the door may give
// them (its own group, or any as root), then its read and write bits
// (DROP_WRITE_BACK_MODE): never set-id, execute or write for others.
static bool keep_owner_and_mode(int fd, const struct stat &old)
{
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither may be given: the new file stays the door's user's.
    }
    return fchmod(fd, old.st_mode & DROP_WRITE_BACK_MODE) == 0;
}

bool dropfile_replace_file(const char *path, const DropIdentity &id, const char *data, size_t length,
                           const char **why)
{
    // A file that may not be written as it stands keeps its contents, even
    // where the directory would allow a rename over it; and only the file
    // read at the start is replaced.
    const int old_fd = drop_open_write_back(path, id, why);
    if (old_fd < 0) return false;
    struct stat st;
    if (fstat(old_fd, &st) != 0) {
        *why = strerror(errno);
        close(old_fd);
        return false;
    }

    char temp[TEMP_CAP];
    const int fd = temp_name_for(path, temp) ? mkstemp(temp) : -1;
    if (fd < 0) {
        // No room for a file beside it (a directory the door may not write
        // in): the file itself is rewritten, through the descriptor that
        // was checked to be it.
        bool ok = ftruncate(old_fd, 0) == 0 && write_all(old_fd, data, length);
        if (!ok) *why = strerror(errno);
        ok = close(old_fd) == 0 && ok;
        return ok;
    }
    close(old_fd);
    bool ok = write_all(fd, data, length) && keep_owner_and_mode(fd, st) && fsync(fd) == 0;
    if (!ok) *why = strerror(errno);
    ok = close(fd) == 0 && ok;
    // The rename replaces the name whatever stands there by then; it never
    // writes through a link put there meanwhile.
    if (ok && rename(temp, path) == 0) return true;
    if (!*why) *why = strerror(errno);
    unlink(temp);
    return false;
}

/* ==== The text kinds ==== */

static void number_text(char *out, long value)
{
    snprintf(out, NUMBER_CAP, "%ld", value);
}

// The name with its ASCII letters in capitals; GB2312 bytes pass unchanged.
static void capitals(char *out, const char *name)
{
    drop_copy(out, name, NAME_CAP - 1);
    for (char *p = out; *p; p++)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

// The new text of the numbered lines the call changes; null keeps a line
// as read.
struct TextOut {
    const char *line[DROP_LINES_MAX];
};

static void replace_line(TextOut *out, int n, const char *text)
{
    if (n >= 1 && n <= drop_text.count) out->line[n - 1] = text;
}

// The file as read, with the replaced lines' text put in their place.  Each
// line keeps its own line end, and every byte outside the replaced lines
// stays as it was.  A value is cut at a line end of its own, so that it can
// never add a line.
static size_t splice_lines(const TextOut &out, char *buffer)
{
    size_t used = 0, from = 0;
    for (int i = 0; i < drop_text.count; i++) {
        if (!out.line[i]) continue;
        const DropLine &l = drop_text.line[i];
        memcpy(buffer + used, drop_text.raw + from, l.start - from);
        used += l.start - from;
        size_t n = strcspn(out.line[i], "\r\n\x1A");
        if (n > NAME_CAP - 1) n = NAME_CAP - 1;
        if (dropfile_read_utf8) {
            // A UTF-8 file gets its changed lines in UTF-8 as well.
            const std::string utf8 = file_charset_gb_to_utf8(out.line[i], n);
            n = utf8.size();
            memcpy(buffer + used, utf8.data(), n);
        } else {
            memcpy(buffer + used, out.line[i], n);
        }
        used += n;
        from = l.start + l.length;
    }
    memcpy(buffer + used, drop_text.raw + from, drop_text.raw_length - from);
    return used + drop_text.raw_length - from;
}

// A number line the call holds the value of goes back as the board wrote
// it while that value is the one the reader took from it: a line the door
// could not read whole ("-1", "0x20", "65536" as a level, read as 0, 0 and
// 65535) must not come back as what it was taken for, which could lock the
// operator out of his board.  A changed value, and a level the call set,
// are written.  as_read is the line's number as its reader clamps it.
static void replace_number(TextOut *out, int n, const char *text, int64_t value, int64_t as_read)
{
    if (value != as_read) replace_line(out, n, text);
}

static int64_t level_as_read(int n) { return clamp_to<uint16_t>(drop_number(drop_line(n))); }
static int64_t minutes_as_read(int n, int64_t per_minute)
{
    return clamp_to<int16_t>(drop_number(drop_line(n)) / per_minute);
}

bool dropfile_write_text(const char *path, const char **why)
{
    *why = nullptr;
    // A file too large to hold whole is left as the board wrote it.
    if (!drop_text.whole) {
        *why = "it is larger than the door keeps of it, so it stays as the board wrote it";
        return false;
    }
    TextOut out = {};

    long minutes = od_control.user_timelimit > 0 ? od_control.user_timelimit : 0;
    char security[NUMBER_CAP], left_minutes[NUMBER_CAP], left_seconds[NUMBER_CAP];
    char port[NUMBER_CAP], rate[NUMBER_CAP];
    char name[NAME_CAP], alias[NAME_CAP];
    number_text(security, od_control.user_security);
    number_text(left_minutes, minutes);
    number_text(left_seconds, minutes * 60);
    // A level the call set is written whatever the line held.
    const int64_t level = call_start.level_set ? -1 : od_control.user_security;
    const int64_t left = od_control.user_timelimit;

    switch (od_control.od_info_type) {
    case DROPFILE_CHAIN_TXT:
        replace_number(&out, CH_SECURITY, security, level, level_as_read(CH_SECURITY));
        replace_number(&out, CH_SECONDS, left_seconds, left, minutes_as_read(CH_SECONDS, 60));
        break;
    case DROPFILE_SFDOORS:
        replace_number(&out, SF_MINUTES, left_minutes, left, minutes_as_read(SF_MINUTES, 1));
        replace_number(&out, SF_SECURITY, security, level, level_as_read(SF_SECURITY));
        break;
    case DROPFILE_DOOR_SYS:
    case DROPFILE_DOOR_SYS_52:
        capitals(name, od_control.user_name);
        replace_line(&out, DS_NAME, name);
        replace_number(&out, DS_SECURITY, security, level, level_as_read(DS_SECURITY));
        // The seconds line goes with the minutes the reader took.
        replace_number(&out, DS_SECONDS, left_seconds, left, minutes_as_read(DS_MINUTES, 1));
        replace_number(&out, DS_MINUTES, left_minutes, left, minutes_as_read(DS_MINUTES, 1));
        // The sysop's name and the alias were taken from these lines, so
        // they go back where the file had them.
        if (drop_text.count >= DS_ALIAS) {
            replace_line(&out, DS_SYSOP, od_control.sysop_name);
            capitals(alias, od_control.user_handle);
            replace_line(&out, DS_ALIAS, alias);
        }
        break;
    case DROPFILE_DOOR_SYS_SHORT: {
        bool local = od_control.baud == 0 || od_control.port < 0;
        number_text(port, local ? 0 : od_control.port + 1);   // 0 reads back as local
        number_text(rate, static_cast<long>(od_control.baud));
        replace_line(&out, SHORT_NAME, od_control.user_name);
        replace_line(&out, SHORT_PORT, port);
        replace_number(&out, SHORT_RATE, rate, od_control.baud, clamp_to<uint32_t>(drop_number(drop_line(SHORT_RATE))));
        replace_number(&out, SHORT_MINUTES, left_minutes, left, minutes_as_read(SHORT_MINUTES, 1));
        replace_line(&out, SHORT_GRAPHICS, od_control.user_ansi ? "G" : "M");
        break;
    }
    default:
        *why = "its kind is not written back";
        return false;
    }

    static char buffer[TEXT_CAP];
    size_t length = splice_lines(out, buffer);
    // A name that reads as "COMn:" once written (a character with no
    // GB2312 form read as '?') would make the short form read back as the
    // full one: line 1 then stays as the board wrote it.
    if (od_control.od_info_type == DROPFILE_DOOR_SYS_SHORT &&
        drop_door_sys_full_form(buffer + drop_text.line[0].start, length - drop_text.line[0].start)) {
        out.line[SHORT_NAME - 1] = nullptr;
        length = splice_lines(out, buffer);
    }
    return dropfile_replace_file(path, drop_text.identity, buffer, length, why);
}

/* ==== By kind ==== */

static char failure[WRITE_BACK_NOTE_CAP];

// "Drop file <path> not written back: <why>" into the log and for the
// console; a relative path is named from the start directory, which is the
// current one again by now.
static void note_failure(const char *path, const char *why)
{
    std::string note = "Drop file ";
    char cwd[DROP_PATH_CAP * 2];
    if (path[0] != '/' && getcwd(cwd, sizeof cwd)) {
        note.append(cwd).append("/");
        if (strncmp(path, "./", 2) == 0) path += 2;
    }
    note.append(path).append(" not written back: ").append(why);
    safe_text_copy(failure, sizeof failure, note.c_str());
    od_log_write(failure);
}

const char *dropfile_write_back_failure(void) { return failure[0] ? failure : nullptr; }

void dropfile_write_back(int call_minutes)
{
    failure[0] = 0;
    const char *path = call_start.path;
    if (!path[0]) return;
    const char *why = nullptr;
    bool written;
    switch (od_control.od_info_type) {
    case DROPFILE_EXITINFO:
    case DROPFILE_EXITINFO_EXT:
    case DROPFILE_EXITINFO_902:
    case DROPFILE_EXITINFO_RA2:
        written = dropfile_write_exitinfo(path, call_minutes, &why);
        break;
    case DROPFILE_CHAIN_TXT:
    case DROPFILE_SFDOORS:
    case DROPFILE_DOOR_SYS:
    case DROPFILE_DOOR_SYS_52:
    case DROPFILE_DOOR_SYS_SHORT:
        written = dropfile_write_text(path, &why);
        break;
    default:
        return;   // DORINFO, CALLINFO.BBS, custom file, none: nothing goes back
    }
    if (!written) note_failure(path, why ? why : "it could not be written");
}
