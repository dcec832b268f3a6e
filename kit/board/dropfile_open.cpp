// Opening the door information file: for reading at the start, never
// waiting on a FIFO and taking only a regular file, whose identity (device,
// inode, last-written time) the descriptor read gives; and for the
// write-back at the end, only that same file.  The node's directory may be
// writable by others: a name swapped during the call for a link, a FIFO, a
// device or another file is never written through.
#include "kit/board/dropfile_open.h"

#include "kit/board/read_open.h"

#include "kit/odkit.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static void note_identity(const struct stat &st, DropIdentity *id)
{
    id->known = true;
    id->device = st.st_dev;
    id->inode = st.st_ino;
    id->written = st.st_mtime;
}

FILE *drop_open_read(const char *path, DropIdentity *id)
{
    *id = DropIdentity{};
    struct stat st;
    FILE *fp = read_open_regular(path, &st);
    if (fp) note_identity(st, id);
    return fp;
}

// What the name stands for now, when it is not the file read: null when it
// is that file.
static const char *not_the_file_read(const struct stat &st, const DropIdentity &read)
{
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link now, not the file read at the start";
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO now, not the file read at the start";
    if (!S_ISREG(st.st_mode)) return "it is no regular file now";
    if (st.st_dev != read.device || st.st_ino != read.inode)
        return "it is another file than the one read at the start";
    return nullptr;
}

int drop_open_write_back(const char *path, const DropIdentity &read, const char **why)
{
    *why = nullptr;
    if (!read.known) {
        *why = "it was not read from a file of its own";
        return -1;
    }
    // A look at the name first, so that a device or FIFO there is not even
    // opened; then the open itself follows no link and waits for nothing,
    // and what it opened is checked again.
    struct stat st;
    if (lstat(path, &st) != 0) {
        *why = errno == ENOENT ? "it was removed during the call" : strerror(errno);
        return -1;
    }
    if ((*why = not_the_file_read(st, read))) return -1;
    const int fd = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) *why = "it is a symbolic link now, not the file read at the start";
        else if (errno == ENXIO) *why = "it is a FIFO now, not the file read at the start";
        else if (errno == ENOENT) *why = "it was removed during the call";
        else *why = strerror(errno);
        return -1;
    }
    if (fstat(fd, &st) != 0 || (*why = not_the_file_read(st, read))) {
        if (!*why) *why = strerror(errno);
        close(fd);
        return -1;
    }
    if ((st.st_mode & 07777 & ~DROP_WRITE_BACK_MODE) && fchmod(fd, st.st_mode & DROP_WRITE_BACK_MODE) != 0) {
        // Not the door's to change: the kernel clears set-id bits on its write.
    }
    return fd;
}
