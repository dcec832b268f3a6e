// Whole-block file access; see file_block.h.  Interrupted calls are
// repeated and partial transfers continued.
#include "notice/file_block.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// Both transfer loops pass their own offset to pread and pwrite, so the descriptor's file position
// is neither used nor moved.
int read_at(int fd, int64_t pos, void *data, size_t length)
{
    uint8_t *p = (uint8_t *)data;
    while (length > 0) {
        ssize_t n = pread(fd, p, length, (off_t)pos);
        if (n < 0 && errno == EINTR) continue;
        // Zero means end of file: asking for 10 bytes where 6 remain fills 6, then returns 0.
        if (n <= 0) return 0;
        p += n;
        pos += n;
        length -= (size_t)n;
    }
    return 1;
}

int write_at(int fd, int64_t pos, const void *data, size_t length)
{
    const uint8_t *p = (const uint8_t *)data;
    while (length > 0) {
        ssize_t n = pwrite(fd, p, length, (off_t)pos);
        if (n < 0 && errno == EINTR) continue;
        // Bytes already written stay in the file.
        if (n <= 0) return 0;
        p += n;
        pos += n;
        length -= (size_t)n;
    }
    return 1;
}

int64_t file_length(int fd)
{
    struct stat st;
    // Returning -1 keeps failure distinct from an empty file's 0.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return (int64_t)st.st_size;
}
