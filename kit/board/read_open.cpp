// Reading without waiting; see read_open.h.
#include "kit/board/read_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int read_open_nowait(const char *path)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would block; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

FILE *read_stream(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *fp = fdopen(fd, "r");
    // A failed fdopen leaves fd open; on success the stream owns it and fclose closes it.
    if (!fp) close(fd);
    return fp;
}

FILE *read_open_regular(const char *path, struct stat *st)
{
    const int fd = read_open_nowait(path);
    if (fd < 0) return nullptr;
    struct stat own;
    if (!st) st = &own;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        return nullptr;
    }
    return read_stream(fd);
}
