// The notice base's start-up check; see jam_check.h.
#include "notice/jam_check.h"

#include "notice/jam.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Two checks on a base, which build each path from JamFile and an extension and leave their
// findings in why. Jam_Check_Base opens .jhr, .jdt and .jdx in turn and stops at the first that
// fails, so why names one file; header_sound looks into .jhr alone. Jam_Base_Open_To_Others opens
// nothing: it reads the files' modes and gathers those writable by others into one list.
constexpr size_t PATH_SIZE = 128;   // JAMName holds up to 79 bytes

// Opens path as the writer will (Jam_Open_File).  Returns the descriptor,
// or -1 with why naming path and the cause.
static int open_checked(const char *path, char *why)
{
    int fd = Jam_Open_File(path, O_RDWR);
    if (fd >= 0) return fd;
    // These two causes get their own words because strerror would describe the errno value and not
    // what Jam_Open_File means by it.
    if (errno == EINVAL) snprintf(why, JAM_CHECK_TEXT_SIZE, "%s: not a regular file", path);
    else if (errno == ELOOP) snprintf(why, JAM_CHECK_TEXT_SIZE, "%s: a symbolic link, not followed", path);
    else snprintf(why, JAM_CHECK_TEXT_SIZE, "%s: %s", path, strerror(errno));
    return -1;
}

// 1 when the open header file starts with a whole base header signed "JAM".
static int header_sound(int fd, const char *path, char *why)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < JAM_BASE_HEADER_SIZE) {
        snprintf(why, JAM_CHECK_TEXT_SIZE, "%s: shorter than the %ld-byte JAM base header", path,
                 (long)JAM_BASE_HEADER_SIZE);
        return 0;
    }
    unsigned char signature[4];
    if (pread(fd, signature, sizeof signature, 0) != (ssize_t)sizeof signature) {
        snprintf(why, JAM_CHECK_TEXT_SIZE, "%s: %s", path, strerror(errno ? errno : EIO));
        return 0;
    }
    // Four bytes are compared, so the literal's terminating zero counts too: "JAMX" fails.
    if (memcmp(signature, "JAM", 4) != 0) {
        snprintf(why, JAM_CHECK_TEXT_SIZE, "%s: no JAM signature in its header", path);
        return 0;
    }
    return 1;
}

int Jam_Check_Base(const char *JamFile, char *why)
{
    why[0] = 0;
    if (!JamFile || !JamFile[0]) {
        snprintf(why, JAM_CHECK_TEXT_SIZE, "no JAMName in the configuration");
        return 0;
    }
    static const char *const extensions[] = {".jhr", ".jdt", ".jdx"};
    for (const char *ext : extensions) {
        char path[PATH_SIZE];
        int n = snprintf(path, sizeof path, "%s%s", JamFile, ext);
        // snprintf returns the length without the terminator, so 128 already means a cut path;
        // with a four-byte extension JamFile may have up to 123 bytes.
        if (n < 0 || (size_t)n >= sizeof path) {
            snprintf(why, JAM_CHECK_TEXT_SIZE, "%.60s...: path too long", JamFile);
            return 0;
        }
        int fd = open_checked(path, why);
        if (fd < 0) return 0;
        int sound = ext != extensions[0] || header_sound(fd, path, why);
        // Closed before the verdict is tested, so that neither outcome leaks the descriptor.
        close(fd);
        if (!sound) return 0;
    }
    return 1;
}

int Jam_Base_Open_To_Others(const char *JamFile, char *why)
{
    why[0] = 0;
    if (!JamFile || !JamFile[0]) return 0;
    static const char *const extensions[] = {".jhr", ".jdt", ".jdx", ".jlr"};
    size_t used = 0;
    for (const char *ext : extensions) {
        char path[PATH_SIZE];
        struct stat st;
        const int n = snprintf(path, sizeof path, "%s%s", JamFile, ext);
        if (n < 0 || (size_t)n >= sizeof path || stat(path, &st) != 0 || !(st.st_mode & S_IWOTH)) continue;
        // used grows by the length snprintf wanted, not by what fitted, so it can pass 200;
        // without this test the subtraction would wrap to a huge size.
        if (used < JAM_CHECK_TEXT_SIZE)
            used += (size_t)snprintf(why + used, JAM_CHECK_TEXT_SIZE - used, "%s%s (mode %04o)", used ? ", " : "",
                                     path, (unsigned)(st.st_mode & 07777));
    }
    return why[0] != 0;
}
