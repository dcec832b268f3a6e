// A new, empty JAM base; see jam_create.h.
#include "notice/jam_create.h"

#include "notice/file_block.h"
#include "notice/jam.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr size_t PATH_SIZE = 128;   // JAMName holds up to 79 bytes
constexpr int PARTS = 4;
// The header file last: it is what makes the files a base.
static const char *const Extensions[PARTS] = {".jdt", ".jdx", ".jlr", ".jhr"};
static const char Private_Suffix[] = ".XXXXXX";

// base + ext (+ suffix) into out; 0 when it does not fit.
static int form_path(char *out, const char *base, const char *ext, const char *suffix = "")
{
    int n = snprintf(out, PATH_SIZE, "%s%s%s", base, ext, suffix);
    return n > 0 && (size_t)n < PATH_SIZE;
}

// why names path (its start, should it be very long) and the cause; 0.
static int fail(char *why, const char *path, const char *cause)
{
    snprintf(why, JAM_CHECK_TEXT_SIZE, "%.120s: %.60s", path, cause);
    return 0;
}

// The directory part of path into out (PATH_SIZE bytes): "." when none.
static void directory_of(const char *path, char *out)
{
    const char *slash = strrchr(path, '/');
    if (!slash) {
        memcpy(out, ".", 2);
        return;
    }
    size_t length = slash == path ? 1 : (size_t)(slash - path);
    memcpy(out, path, length);
    out[length] = 0;
}

static int sync_directory(const char *path)
{
    char dir[PATH_SIZE];
    directory_of(path, dir);
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int done = fsync(fd) == 0;
    close(fd);
    return done;
}

// The 1024 bytes of a new base header.
static void new_header(uint8_t *header)
{
    memset(header, 0, JAM_BASE_HEADER_SIZE);
    memcpy(header, "JAM", 4);
    const uint32_t created = Jam_Clock(), no_password = 0xFFFFFFFFu, first_number = 1;
    memcpy(header + JAM_BASE_DATE_CREATED, &created, 4);
    memcpy(header + JAM_BASE_PASSWORD_CRC, &no_password, 4);
    memcpy(header + JAM_BASE_MSG_NUM, &first_number, 4);
}

// Finishes a file made for the base: its mode whatever the umask, its
// bytes on the disk.  1 when done.
static int settle_file(int fd)
{
    return fchmod(fd, JAM_NEW_BASE_MODE) == 0 && fsync(fd) == 0;
}

// The header file: written whole under a private name, then linked to its
// own name, which fails rather than replace a file that appeared meanwhile.
static int make_header_file(const char *path, char *why)
{
    char temp[PATH_SIZE];
    if (!form_path(temp, path, "", Private_Suffix)) return fail(why, path, "path too long");
    int fd = mkostemp(temp, O_CLOEXEC);
    if (fd < 0) return fail(why, path, strerror(errno));
    uint8_t header[JAM_BASE_HEADER_SIZE];
    new_header(header);
    int done = write_at(fd, 0, header, sizeof header) && settle_file(fd);
    int error = errno;
    if (close(fd) != 0 && done) {
        done = 0;
        error = errno;
    }
    if (done && link(temp, path) != 0) {
        done = 0;
        error = errno;
    }
    unlink(temp);
    return done ? 1 : fail(why, path, strerror(error ? error : EIO));
}

static int make_empty_file(const char *path, char *why)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, JAM_NEW_BASE_MODE);
    if (fd < 0) return fail(why, path, strerror(errno));
    int done = settle_file(fd);
    int error = errno;
    if (close(fd) != 0 && done) {
        done = 0;
        error = errno;
    }
    return done ? 1 : fail(why, path, strerror(error ? error : EIO));
}

int Jam_Create_Base(const char *JamFile, char *why)
{
    why[0] = 0;
    char paths[PARTS][PATH_SIZE];
    for (int i = 0; i < PARTS; i++) {
        if (!JamFile[0] || !form_path(paths[i], JamFile, Extensions[i]))
            return fail(why, JamFile, JamFile[0] ? "path too long" : "no path");
        struct stat st;
        if (lstat(paths[i], &st) == 0) return fail(why, paths[i], "exists already");
        if (errno != ENOENT) return fail(why, paths[i], strerror(errno));
    }
    int made = 0;
    for (; made < PARTS; made++) {
        const bool header = made == PARTS - 1;
        if (!(header ? make_header_file(paths[made], why) : make_empty_file(paths[made], why)))
            break;
    }
    bool whole = made == PARTS;
    if (whole && !sync_directory(paths[0])) {
        fail(why, paths[0], strerror(errno ? errno : EIO));
        whole = false;
    }
    if (whole) return 1;
    // Nothing half-made stays: the files made so far go again.
    for (int i = 0; i < made; i++) unlink(paths[i]);
    return 0;
}
