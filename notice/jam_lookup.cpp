// Looking up a message of a JAM base by its identifier; see jam_lookup.h.
#include "notice/jam_lookup.h"

#include "notice/jam.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

constexpr size_t SUBFIELDS_READ = 2048;   // an identifier comes early in a header
constexpr int32_t SUB_MSGID = 4;

// 1 when length bytes at pos were read whole.
static int read_whole_at(int fd, int64_t pos, void *data, size_t length)
{
    char *p = (char *)data;
    while (length > 0) {
        ssize_t n = pread(fd, p, length, (off_t)pos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        p += n;
        pos += n;
        length -= (size_t)n;
    }
    return 1;
}

// 1 when the header at pos (in a .jhr file of jhr_length bytes) carries
// the identifier msgid.
static int header_has_msgid(int jhr_fd, int64_t jhr_length, int64_t pos, const char *msgid)
{
    JAMHDRrecord header;
    uint8_t subfields[SUBFIELDS_READ];
    if (pos < JAM_BASE_HEADER_SIZE || pos + (int64_t)sizeof header > jhr_length) return 0;
    if (!read_whole_at(jhr_fd, pos, &header, sizeof header)) return 0;
    if (memcmp(header.Signature, "JAM", 4) != 0) return 0;
    int64_t in_file = jhr_length - pos - (int64_t)sizeof header;
    size_t length = header.SubFieldLen < sizeof subfields ? header.SubFieldLen : sizeof subfields;
    if ((int64_t)length > in_file) return 0;
    if (!read_whole_at(jhr_fd, pos + (int64_t)sizeof header, subfields, length)) return 0;
    const size_t id_length = strlen(msgid);
    for (size_t at = 0; at + sizeof(SubHdr) <= length;) {
        SubHdr head;
        memcpy(&head, subfields + at, sizeof head);
        at += sizeof head;
        size_t data_length = (uint32_t)head.MsgLen;
        if (data_length > length - at) return 0;
        if (head.MsgId == SUB_MSGID)
            return data_length == id_length && memcmp(subfields + at, msgid, id_length) == 0;
        at += data_length;
    }
    return 0;
}

int Jam_Find_Msgid(int jhr_fd, int jdx_fd, const char *msgid)
{
    struct stat jhr, jdx;
    if (fstat(jhr_fd, &jhr) != 0 || fstat(jdx_fd, &jdx) != 0) return -1;
    for (int64_t k = (int64_t)jdx.st_size / (int64_t)sizeof(JDXStru) - 1; k >= 0; k--) {
        JDXStru entry;
        if (!read_whole_at(jdx_fd, k * (int64_t)sizeof entry, &entry, sizeof entry)) return -1;
        if (header_has_msgid(jhr_fd, (int64_t)jhr.st_size, (uint32_t)entry.HdrOfs, msgid)) return 1;
    }
    return 0;
}
