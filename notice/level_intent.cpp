// The intent record of a level change; see level_intent.h.  The record is
// a few text lines ("key value"), the name in hexadecimal so that no byte
// of a stored name can break a line; the start-up reads it bounds-checked,
// as any file in the door's directory.
#include "notice/level_intent.h"

#include "kit/odkit.h"
#include "notice/jam.h"
#include "notice/jam_lookup.h"
#include "notice/level_audit.h"
#include "notice/level_write.h"
#include "notice/notice_settings.h"
#include "users/users_bbs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr size_t INTENT_NAME_SIZE = 32;
constexpr size_t INTENT_TEXT_SIZE = 1024;
constexpr size_t INTENT_ID_SIZE = 80;
constexpr size_t INTENT_PATH_SIZE = 80;
constexpr time_t STRAY_AGE = 60;   // seconds a notice file is left alone
static const char Intent_Heading[] = "zevozivu level change intent";
static const char Notice_Prefix[] = "TEMPMSG.";
constexpr size_t MKSTEMP_SUFFIX = 6;

// What an intent record says.
struct Intent {
    int32_t index;                    // record index in the user file
    char name[USER_NAME_MAX + 1];     // converted
    uint16_t old_level;
    uint8_t new_level;
    int32_t notice;
    char msgid[INTENT_ID_SIZE];
    char base[INTENT_PATH_SIZE];      // the JAM base as this system names it
    char users[INTENT_PATH_SIZE];     // USERS_BBS_Name as configured
};

static void intent_name(char *out, const char *tail)
{
    snprintf(out, INTENT_NAME_SIZE, "LEVELINT.%d%s", (int)od_control.od_node, tail);
}

// The JAM base's path as the post uses it, or "" when it does not fit.
static void jam_path(char *out)
{
    if (!dos_path(JamName, out, INTENT_PATH_SIZE)) out[0] = 0;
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

int Level_Intent_Write(int32_t pos, const char *name, uint16_t old_level, uint8_t new_level,
                       int32_t notice, const char *msgid)
{
    char hex[2 * USER_NAME_MAX + 1];
    size_t n = 0;
    for (; name[n] && n < USER_NAME_MAX; n++) snprintf(hex + 2 * n, 3, "%02x", (unsigned char)name[n]);
    hex[2 * n] = 0;
    char base[INTENT_PATH_SIZE];
    jam_path(base);
    char text[INTENT_TEXT_SIZE];
    int length = snprintf(text, sizeof text,
                          "%s\nrecord %ld\nname %s\nold %u\nnew %u\nnotice %ld\nmsgid %s\nbase %s\nusers %s\n",
                          Intent_Heading, (long)(pos / USERS_RECORD_SIZE), hex, old_level, new_level,
                          (long)notice, msgid, base, users_full_path);
    if (length <= 0 || (size_t)length >= sizeof text) return 0;

    // A fresh file, never one already at the name (a link another user
    // left there), renamed over the record's name once it is on the disk.
    char fresh[INTENT_NAME_SIZE], final_name[INTENT_NAME_SIZE];
    intent_name(fresh, ".new");
    intent_name(final_name, "");
    unlink(fresh);
    int fd = open(fresh, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    int done = write_all(fd, text, (size_t)length) && fsync(fd) == 0;
    if (close(fd) != 0) done = 0;
    done = done && rename(fresh, final_name) == 0 && sync_directory();
    if (!done) unlink(fresh);
    return done;
}

void Level_Intent_Remove(void)
{
    char name[INTENT_NAME_SIZE];
    intent_name(name, "");
    unlink(name);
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

// A decimal value of line key from 0 to max; -1 when absent or otherwise.
static long number_of(const char *text, const char *key, long max)
{
    char digits[12], *end;
    if (!value_of(text, key, digits, sizeof digits) || !digits[0]) return -1;
    errno = 0;
    long value = strtol(digits, &end, 10);
    if (errno || *end || value < 0 || value > max) return -1;
    return value;
}

static int hex_digit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The record's fields from its text; 1 when every one is there and sound.
static int parse_intent(const char *text, Intent *in)
{
    char hex[2 * USER_NAME_MAX + 2];
    if (strncmp(text, Intent_Heading, sizeof Intent_Heading - 1) != 0 ||
        text[sizeof Intent_Heading - 1] != '\n')
        return 0;
    const long index = number_of(text, "record", INT32_MAX / USERS_RECORD_SIZE);
    const long old_level = number_of(text, "old", UINT16_MAX);
    const long new_level = number_of(text, "new", UINT8_MAX);
    const long notice = number_of(text, "notice", INT32_MAX);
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
    return 1;
}

// Reads this node's intent record into text.  1 when read; 0 when there is
// none; -1 when a file is there but is not one the door may trust (not a
// regular file of the door's own user, a symbolic link, too large).
static int read_intent(const char *name, char *text)
{
    int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : -1;
    struct stat st;
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        st.st_size < (off_t)INTENT_TEXT_SIZE)
        n = read(fd, text, INTENT_TEXT_SIZE - 1);
    close(fd);
    if (n < 0) return -1;
    text[n] = 0;
    return 1;
}

/* ==== Settling ==== */

int Record_Holds_Name(int32_t pos, const char *name)
{
    if (!Reattach_User_File()) return 0;
    if (!Read_User_At(pos) || !User_File_Holds(pos)) return 0;
    Convert_User_Name();
    return strcmp((const char *)My_Users.Name, name) == 0;
}

// With the base's lock held: what the record and the base say, and what
// is done about it.  Returns 1 when the intent record is done with.
static int settle_locked(const Intent &in, int jhr_fd, int jdx_fd)
{
    const int found = Jam_Find_Msgid(jhr_fd, jdx_fd, in.msgid);
    if (found < 0) return 0;
    if (found == 0) return -1;   // never posted: nothing happened
    const int32_t pos = User_Record_Pos(in.index);
    if (pos < 0 || !Record_Holds_Name(pos, in.name)) return 0;
    if (My_Users.Security == in.new_level) return 2;
    if (My_Users.Security != in.old_level) return 0;
    const uint8_t kept = New_SE;
    New_SE = in.new_level;
    const int written = ChangSE_atall(pos);
    New_SE = kept;
    // The operator's own record: the level his call hands back follows it.
    if (written && strncmp(in.name, od_control.user_name, sizeof od_control.user_name) == 0)
        od_control.user_security = in.new_level;
    return written ? 1 : 0;
}

void Level_Intent_Settle(void)
{
    char name[INTENT_NAME_SIZE], text[INTENT_TEXT_SIZE];
    intent_name(name, ".new");
    unlink(name);   // one cut off while it was written: nothing was posted after it
    intent_name(name, "");
    const int read = read_intent(name, text);
    if (read == 0) return;
    Intent in;
    char base[INTENT_PATH_SIZE];
    jam_path(base);
    if (read < 0 || !parse_intent(text, &in)) {
        char entry[INTENT_NAME_SIZE + 64];
        snprintf(entry, sizeof entry, "%s is no intent record of this door: left as it is", name);
        od_log_write(entry);
        return;
    }
    const char *outcome = "the base or the user file is not the one it names; left";
    int result = 0;
    if (strcmp(in.base, base) == 0 && strcmp(in.users, users_full_path) == 0) {
        char path[INTENT_PATH_SIZE + 8];
        snprintf(path, sizeof path, "%s.jhr", base);
        // Never waiting on a FIFO or taking a terminal put in the base's place.
        int jhr_fd = open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        snprintf(path, sizeof path, "%s.jdx", base);
        int jdx_fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        outcome = "the base cannot be read or locked; left";
        if (jhr_fd >= 0 && jdx_fd >= 0 && Jam_Lock_Base(jhr_fd)) {
            result = settle_locked(in, jhr_fd, jdx_fd);
            Jam_Unlock_Base(jhr_fd);
            outcome = result == 1    ? "notice in the base, new level written"
                      : result == 2  ? "notice in the base, record already at the new level"
                      : result == -1 ? "notice not in the base, change not made; dropped"
                                     : "notice in the base but the record no longer holds that user at "
                                       "the old level, or cannot be written; left";
        }
        if (jhr_fd >= 0) close(jhr_fd);
        if (jdx_fd >= 0) close(jdx_fd);
    }
    Audit_Intent_Settled(in.name, in.old_level, in.new_level, (long)in.notice, in.msgid, outcome);
    if (result != 0) unlink(name);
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
