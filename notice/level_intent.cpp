// The intent record of a level change; see level_intent.h.  The record is
// a few text lines ("key value"), the name in hexadecimal so that no byte
// of a stored name can break a line; it is read bounds-checked, as any
// file in the door's directory.
#include "notice/level_intent.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr size_t INTENT_TEXT_SIZE = 1024;
constexpr time_t STRAY_AGE = 60;   // seconds a notice file is left alone
static const char Intent_Heading[] = "zevozivu level change intent";
static const char Notice_Prefix[] = "TEMPMSG.";
constexpr size_t MKSTEMP_SUFFIX = 6;

void Level_Intent_Name(char *out, int node, const char *tail)
{
    snprintf(out, INTENT_NAME_SIZE, "LEVELINT.%d%s", node, tail);
}

/* ==== Writing ==== */

static int write_all(int fd, const char *data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        data += n;
        length -= (size_t)n;
    }
    return 1;
}

static int sync_directory(void)
{
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int done = fsync(fd) == 0;
    close(fd);
    return done;
}

// The record's text into text (INTENT_TEXT_SIZE bytes); its length, or 0
// when it does not fit.
static size_t format_intent(const LevelIntent &in, char *text)
{
    char hex[2 * USER_NAME_MAX + 1];
    size_t n = 0;
    for (; in.name[n] && n < USER_NAME_MAX; n++) snprintf(hex + 2 * n, 3, "%02x", (unsigned char)in.name[n]);
    hex[2 * n] = 0;
    const int length = snprintf(
        text, INTENT_TEXT_SIZE,
        "%s\nrecord %ld\nname %s\nold %u\nnew %u\nnotice %ld\nmsgid %s\nbase %s\nusers %s\n"
        "before %" PRId64 " %" PRId64 " %" PRId64 "\nafter %" PRId64 " %" PRId64 " %" PRId64 "\n"
        "digests %08lx %08lx\n",
        Intent_Heading, (long)in.index, hex, in.old_level, in.new_level, (long)in.notice, in.msgid, in.base,
        in.users, in.before.jhr, in.before.jdt, in.before.jdx, in.after.jhr, in.after.jdt, in.after.jdx,
        (unsigned long)in.header_digest, (unsigned long)in.text_digest);
    return length > 0 && (size_t)length < INTENT_TEXT_SIZE ? (size_t)length : 0;
}

// Renames fresh to final_name unless something is at final_name already.
// Where the file system cannot rename so, the name is looked at first:
// the caller holds the base's lock, which every change on the node takes
// before it writes its record.
static int rename_no_replace(const char *fresh, const char *final_name)
{
    if (renameat2(AT_FDCWD, fresh, AT_FDCWD, final_name, RENAME_NOREPLACE) == 0) return 1;
    if (errno != EINVAL && errno != ENOSYS) return 0;
    struct stat st;
    if (lstat(final_name, &st) == 0) {
        errno = EEXIST;
        return 0;
    }
    return rename(fresh, final_name) == 0;
}

Intent_Write Level_Intent_Write(int node, const LevelIntent &intent)
{
    char text[INTENT_TEXT_SIZE];
    const size_t length = format_intent(intent, text);
    if (length == 0) {
        errno = ENAMETOOLONG;
        return INTENT_NOT_WRITTEN;
    }
    // A fresh file, never one already at the name (a link another user
    // left there), renamed to the record's name once it is on the disk.
    char fresh[INTENT_NAME_SIZE], final_name[INTENT_NAME_SIZE];
    Level_Intent_Name(fresh, node, ".new");
    Level_Intent_Name(final_name, node, "");
    unlink(fresh);
    int fd = open(fresh, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return INTENT_NOT_WRITTEN;
    int done = write_all(fd, text, length) && fsync(fd) == 0;
    if (close(fd) != 0) done = 0;
    if (!done || !rename_no_replace(fresh, final_name)) {
        const int cause = errno;
        unlink(fresh);
        errno = cause;
        return INTENT_NOT_WRITTEN;
    }
    return sync_directory() ? INTENT_WRITTEN : INTENT_NOT_SYNCED;
}

int Level_Intent_Remove(int node)
{
    char name[INTENT_NAME_SIZE];
    Level_Intent_Name(name, node, "");
    return unlink(name) == 0;
}

/* ==== Reading ==== */

// The value of line "key value" in text, copied into out (size bytes); 0
// when there is no such line or the value does not fit.
static int value_of(const char *text, const char *key, char *out, size_t size)
{
    const size_t key_length = strlen(key);
    for (const char *line = text; *line;) {
        const char *end = strchr(line, '\n');
        if (!end) return 0;
        if ((size_t)(end - line) > key_length && strncmp(line, key, key_length) == 0 &&
            line[key_length] == ' ') {
            const size_t length = (size_t)(end - line) - key_length - 1;
            if (length >= size) return 0;
            memcpy(out, line + key_length + 1, length);
            out[length] = 0;
            return 1;
        }
        line = end + 1;
    }
    return 0;
}

// A decimal number from 0 to max at *at, which moves past it; -1 when there
// is none or it is out of range.
static int64_t take_number(const char **at, int64_t max)
{
    const char *p = *at;
    if (*p < '0' || *p > '9') return -1;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (value > (max - (*p - '0')) / 10) return -1;
        value = value * 10 + (*p - '0');
    }
    *at = p;
    return value;
}

// A decimal value of line key from 0 to max; -1 when absent or otherwise.
static int64_t number_of(const char *text, const char *key, int64_t max)
{
    char digits[24];
    if (!value_of(text, key, digits, sizeof digits)) return -1;
    const char *at = digits;
    const int64_t value = take_number(&at, max);
    return *at ? -1 : value;
}

static int hex_digit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Line "digests"'s two checksums (eight hexadecimal digits each); 0 when
// absent or otherwise.
static int digests_of(const char *text, LevelIntent *in)
{
    char line[24];
    if (!value_of(text, "digests", line, sizeof line) || strlen(line) != 17 || line[8] != ' ') return 0;
    uint32_t *fields[] = {&in->header_digest, &in->text_digest};
    for (int i = 0; i < 2; i++) {
        uint32_t value = 0;
        for (int d = 0; d < 8; d++) {
            const int digit = hex_digit(line[9 * i + d]);
            if (digit < 0) return 0;
            value = value * 16 + (uint32_t)digit;
        }
        *fields[i] = value;
    }
    return 1;
}

// Line key's three lengths (.jhr, .jdt, .jdx); 0 when absent or otherwise.
static int lengths_of(const char *text, const char *key, JamLengths *out)
{
    char line[80];
    if (!value_of(text, key, line, sizeof line)) return 0;
    int64_t *fields[] = {&out->jhr, &out->jdt, &out->jdx};
    const char *at = line;
    for (int i = 0; i < 3; i++) {
        if (i > 0 && *at++ != ' ') return 0;
        if ((*fields[i] = take_number(&at, INT32_MAX)) < 0) return 0;
    }
    return *at == 0;
}

// The record's fields from its text; 1 when every one is there and sound.
static int parse_intent(const char *text, LevelIntent *in)
{
    char hex[2 * USER_NAME_MAX + 2];
    if (strncmp(text, Intent_Heading, sizeof Intent_Heading - 1) != 0 ||
        text[sizeof Intent_Heading - 1] != '\n')
        return 0;
    const int64_t index = number_of(text, "record", INT32_MAX / USERS_RECORD_SIZE);
    const int64_t old_level = number_of(text, "old", UINT16_MAX);
    const int64_t new_level = number_of(text, "new", UINT8_MAX);
    const int64_t notice = number_of(text, "notice", INT32_MAX);
    if (index < 0 || old_level < 0 || new_level < 1 || notice < 0) return 0;
    if (!value_of(text, "name", hex, sizeof hex) || strlen(hex) % 2 != 0) return 0;
    if (!value_of(text, "msgid", in->msgid, sizeof in->msgid) || !in->msgid[0]) return 0;
    if (!value_of(text, "base", in->base, sizeof in->base)) return 0;
    if (!value_of(text, "users", in->users, sizeof in->users)) return 0;
    size_t n = 0;
    for (; hex[2 * n]; n++) {
        const int high = hex_digit(hex[2 * n]), low = hex_digit(hex[2 * n + 1]);
        if (high < 0 || low < 0) return 0;
        in->name[n] = (char)(high * 16 + low);
    }
    in->name[n] = 0;
    in->index = (int32_t)index;
    in->old_level = (uint16_t)old_level;
    in->new_level = (uint8_t)new_level;
    in->notice = (int32_t)notice;
    in->has_lengths = lengths_of(text, "before", &in->before) && lengths_of(text, "after", &in->after);
    in->has_digests = in->has_lengths && digests_of(text, in);
    return 1;
}

Intent_Read Level_Intent_Read(const char *file, LevelIntent *intent)
{
    memset(intent, 0, sizeof *intent);
    char text[INTENT_TEXT_SIZE];
    int fd = open(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? INTENT_NONE : INTENT_FOREIGN;
    struct stat st;
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        st.st_size < (off_t)INTENT_TEXT_SIZE)
        n = read(fd, text, INTENT_TEXT_SIZE - 1);
    close(fd);
    if (n < 0) return INTENT_FOREIGN;
    text[n] = 0;
    if (!parse_intent(text, intent)) return INTENT_FOREIGN;
    intent->written = (int64_t)st.st_mtime;
    // Another name for the same file (a hard link someone made) could bring
    // it back after it was removed here.
    return st.st_nlink == 1 ? INTENT_READ : INTENT_LINKED;
}

/* ==== Stray notice files ==== */

// TEMPMSG. and six letters or digits, as mkstemp completes the template.
static int is_private_notice_name(const char *name)
{
    if (strncmp(name, Notice_Prefix, sizeof Notice_Prefix - 1) != 0) return 0;
    const char *tail = name + sizeof Notice_Prefix - 1;
    size_t n = 0;
    for (; tail[n]; n++)
        if (!((tail[n] >= 'A' && tail[n] <= 'Z') || (tail[n] >= 'a' && tail[n] <= 'z') ||
              (tail[n] >= '0' && tail[n] <= '9')))
            return 0;
    return n == MKSTEMP_SUFFIX;
}

void Remove_Stray_Notice_Files(void)
{
    DIR *dir = opendir(".");
    if (!dir) return;
    const time_t now = time(nullptr);
    const int dir_fd = dirfd(dir);
    for (struct dirent *e; (e = readdir(dir)) != nullptr;) {
        if (!is_private_notice_name(e->d_name)) continue;
        struct stat st;
        if (fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_mtime > now - STRAY_AGE) continue;
        unlinkat(dir_fd, e->d_name, 0);
    }
    closedir(dir);
}
