// The files of one notice; see notice_file.h.  The file is never opened
// again by its name: another local user who can write the directory may
// have put anything there by then.
#include "notice/notice_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static const char Private_Notice_Template[] = "TEMPMSG.XXXXXX";
static_assert(sizeof Private_Notice_Template <= NOTICE_FILE_NAME_SIZE);
static_assert(NOTICE_FILE_NAME_SIZE <= MSG_FILE_NAME_SIZE);

int Notice_File_Replaceable(void)
{
    struct stat st;
    if (lstat(Notice_File_Name, &st) != 0) return errno == ENOENT;
    return !S_ISDIR(st.st_mode);
}

// A fresh file of this process alone; 1 when made.
static int create_notice_file(NoticeFile *file)
{
    memcpy(file->name, Private_Notice_Template, sizeof Private_Notice_Template);
    file->fd = mkostemp(file->name, O_CLOEXEC);
    if (file->fd >= 0) return 1;
    file->name[0] = 0;
    return 0;
}

int Notice_File_Write(NoticeFile *file, const NoticeFacts &facts)
{
    if (!create_notice_file(file)) return 0;
    if (!Write_Notice_Text(file->fd, facts)) {
        Notice_File_Discard(file);
        return 0;
    }
    return 1;
}

int Notice_File_Write_Bytes(NoticeFile *file, const char *bytes, size_t length)
{
    if (!create_notice_file(file)) return 0;
    for (size_t done = 0; done < length;) {
        const ssize_t n = write(file->fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Notice_File_Discard(file);
            return 0;
        }
        done += (size_t)n;
    }
    return 1;
}

// A TEMPMSG.TMP of the door's own user that is there already keeps its mode
// in the file that replaces it; one of anybody else's lends it none.
static void keep_notice_file_mode(int fd)
{
    struct stat st;
    if (lstat(Notice_File_Name, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        fchmod(fd, st.st_mode & 0777);
}

int Notice_File_Put_In_Place(NoticeFile *file)
{
    if (file->fd < 0) return 0;
    keep_notice_file_mode(file->fd);
    int done = close(file->fd) == 0;
    file->fd = -1;
    done = done && rename(file->name, Notice_File_Name) == 0;
    const int cause = errno;
    if (done) file->name[0] = 0;
    else Notice_File_Discard(file);
    errno = cause;
    return done;
}

void Notice_File_Discard(NoticeFile *file)
{
    if (file->fd >= 0) close(file->fd);
    file->fd = -1;
    if (file->name[0]) unlink(file->name);
    file->name[0] = 0;
}
