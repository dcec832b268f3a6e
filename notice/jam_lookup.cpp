// Looking up a message of a JAM base by its identifier; see jam_lookup.h.
#include "notice/jam_lookup.h"

#include "notice/jam.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

constexpr size_t ID_CAP = 80;

int Jam_Find_Msgid(int jhr_fd, int jdx_fd, const char *msgid)
{
    struct stat jhr, jdx;
    if (fstat(jhr_fd, &jhr) != 0 || fstat(jdx_fd, &jdx) != 0) return -1;
    if (!S_ISREG(jhr.st_mode) || !S_ISREG(jdx.st_mode)) return -1;
    const size_t id_length = strlen(msgid);
    for (int64_t k = (int64_t)jdx.st_size / (int64_t)sizeof(JDXStru) - 1; k >= 0; k--) {
        JDXStru entry;
        ssize_t n;
        do n = pread(jdx_fd, &entry, sizeof entry, (off_t)(k * (int64_t)sizeof entry));
        while (n < 0 && errno == EINTR);
        if (n != (ssize_t)sizeof entry) return -1;
        char id[ID_CAP];
        const int length = Jam_Header_Msgid(jhr_fd, (int64_t)jhr.st_size, (uint32_t)entry.HdrOfs, id, sizeof id);
        if (length >= 0 && (size_t)length == id_length && memcmp(id, msgid, id_length) == 0) return 1;
    }
    return 0;
}
