// The user file: the one stream ufp, the working record My_Users, whole-record
// reads and the conversion of the stored length-prefixed name into a C string.
#include "users/users_bbs.h"

#include "kit/odkit.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static_assert(sizeof(USERSrecord) == USERS_RECORD_SIZE, "USERSrecord must be 1016 bytes");
static_assert(offsetof(USERSrecord, Name) == 0);
static_assert(offsetof(USERSrecord, Location) == 36);
static_assert(offsetof(USERSrecord, Comment) == 302);
static_assert(offsetof(USERSrecord, PasswordCRC) == 383);
static_assert(offsetof(USERSrecord, LastTime) == 419);
static_assert(offsetof(USERSrecord, Flags) == 436);
static_assert(offsetof(USERSrecord, Credit) == 440);
static_assert(offsetof(USERSrecord, MsgsPosted) == 448);
static_assert(offsetof(USERSrecord, Security) == 450);
static_assert(offsetof(USERSrecord, NoCalls) == 456);
static_assert(offsetof(USERSrecord, UploadsK) == 468);
static_assert(offsetof(USERSrecord, Group) == 485);
static_assert(offsetof(USERSrecord, CombinedInfo) == 487);
static_assert(offsetof(USERSrecord, FirstDate) == 887);
static_assert(offsetof(USERSrecord, ForwardTo) == 917);
static_assert(offsetof(USERSrecord, Sex) == 961);
static_assert(offsetof(USERSrecord, Password) == 969);
static_assert(offsetof(USERSrecord, FreeSpace) == 985);

// Room for the configured path (79 characters) in its native form.
constexpr size_t USERS_PATH_MAX = 80;

USERSrecord My_Users;
User_File_Sync_Function User_File_Sync = fsync;
char users_full_path[USERS_PATH_SIZE];
FILE *ufp;
// The path ufp was opened on, to find out whether the board replaced the file.
static char users_native_path[USERS_PATH_MAX];

// A larger stream buffer than stdio's default for the records read
// through the stream.  A page and the search read the file past the stream
// (Read_User_Bytes).
constexpr size_t USERS_STREAM_BUFFER = 64 * 1024;
static char users_stream_buffer[USERS_STREAM_BUFFER];

int Open_User_File(const char *path)
{
    // The setting may be written as the board's DOS path (C:\RA\USERS.BBS).
    char native[USERS_PATH_MAX];
    if (!dos_path(path, native, sizeof native)) return 0;
    ufp = fopen(native, "r+b");
    if (!ufp) return 0;
    setvbuf(ufp, users_stream_buffer, _IOFBF, sizeof users_stream_buffer);
    memcpy(users_native_path, native, sizeof users_native_path);
    return 1;
}

int Reattach_User_File(void)
{
    struct stat open_st, path_st;
    if (!ufp || !users_native_path[0]) return 0;
    if (stat(users_native_path, &path_st) != 0 || !S_ISREG(path_st.st_mode)) return 0;
    if (fstat(fileno(ufp), &open_st) != 0) return 0;
    if (open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino) return 1;
    // The board put a new copy in place: the open stream now names an
    // unlinked file whose records nobody reads any more.
    FILE *fresh = fopen(users_native_path, "r+b");
    if (!fresh) return 0;
    fclose(ufp);
    ufp = fresh;
    setvbuf(ufp, users_stream_buffer, _IOFBF, sizeof users_stream_buffer);
    return 1;
}

int32_t User_Record_Pos(int32_t index)
{
    if (index < 0 || index > INT32_MAX / USERS_RECORD_SIZE) return -1;
    return index * USERS_RECORD_SIZE;
}

const uint8_t *Stored_Name(const uint8_t *record, size_t *length)
{
    size_t n = record[0] > USER_NAME_MAX ? USER_NAME_MAX : record[0];
    const uint8_t *name = record + 1;
    const uint8_t *zero = (const uint8_t *)memchr(name, 0, n);
    *length = zero ? (size_t)(zero - name) : n;
    return name;
}

void Convert_User_Name(void)
{
    uint8_t length = My_Users.Name[0];
    // A damaged length byte must not carry the move beyond the field.
    if (length > USER_NAME_MAX) length = USER_NAME_MAX;
    memmove(My_Users.Name, My_Users.Name + 1, length);
    My_Users.Name[length] = 0;
}

// A read that does not return a whole record met the end of the file: a
// trailing fragment shorter than a record is no record.
static int read_whole_record(void)
{
    return fread(&My_Users, 1, sizeof My_Users, ufp) == sizeof My_Users;
}

// Every access positions the stream first.  The flush drops what stdio
// still holds of the file, so that the bytes read are the file as it is now
// and not a copy cached before the board changed a record: the write-back
// re-reads a record right before rewriting it and must not carry stale
// fields back into the file.
int Seek_User_File(int32_t pos)
{
    if (!ufp || pos < 0) return 0;
    fflush(ufp);
    return fseek(ufp, pos, SEEK_SET) == 0;
}

int User_File_Holds(int32_t pos)
{
    struct stat st;
    if (!ufp || pos < 0 || fstat(fileno(ufp), &st) != 0) return 0;
    return st.st_size >= (off_t)pos + USERS_RECORD_SIZE;
}

int32_t User_File_Records(void)
{
    struct stat st;
    if (!ufp || fstat(fileno(ufp), &st) != 0 || st.st_size < 0) return 0;
    constexpr int32_t REACHABLE = INT32_MAX / USERS_RECORD_SIZE + 1;
    const off_t records = st.st_size / USERS_RECORD_SIZE;
    return records > REACHABLE ? REACHABLE : (int32_t)records;
}

int Read_User_At(int32_t pos)
{
    return Seek_User_File(pos) && read_whole_record();
}

int Read_Next_User(void)
{
    if (!ufp || !read_whole_record()) return 0;
    Convert_User_Name();
    return 1;
}

long Read_User_Bytes(int32_t pos, void *buffer, size_t length)
{
    if (!ufp || pos < 0 || fflush(ufp) != 0) return -1;
    const int fd = fileno(ufp);
    size_t done = 0;
    // One read as a rule; a read cut short before the end of the file (a
    // signal, some network file systems) is carried on.
    while (done < length) {
        ssize_t n = pread(fd, (char *)buffer + done, length - done, (off_t)pos + (off_t)done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += (size_t)n;
    }
    return (long)done;
}

int16_t Read_User_Records(int32_t pos, USERSrecord *records, int16_t count)
{
    if (count <= 0) return 0;
    const long got = Read_User_Bytes(pos, records, (size_t)count * sizeof(USERSrecord));
    if (got <= 0) return 0;
    return (int16_t)(got / (long)sizeof(USERSrecord));
}

int User_Record_Holds(int32_t pos, const char *name)
{
    if (!Reattach_User_File()) return 0;
    if (!Read_User_At(pos) || !User_File_Holds(pos)) return 0;
    Convert_User_Name();
    return strcmp((const char *)My_Users.Name, name) == 0;
}

int Write_User_Level(int32_t pos, uint16_t level)
{
    // The stored bytes are read again, so that the name goes back in its
    // length-prefixed form and only Security differs from the file.  A
    // position without a whole record behind it is never written.
    if (!Read_User_At(pos)) return 0;
    My_Users.Security = level;
    // Written past the stream's buffer: a failed write must not stay
    // behind in it, to reach the file at a later flush or at the end.
    const int fd = fileno(ufp);
    const uint8_t *bytes = (const uint8_t *)&My_Users;
    for (size_t done = 0; done < sizeof My_Users;) {
        const ssize_t n = pwrite(fd, bytes + done, sizeof My_Users - done, (off_t)pos + (off_t)done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += (size_t)n;
    }
    // The board ends a door with a signal when the caller hangs up, and
    // the record may be all that a notice in the base waits for: the
    // change must be on the disk before anything else happens.
    return User_File_Sync(fd) == 0;
}

int Sync_User_File(void)
{
    return ufp && fflush(ufp) == 0 && User_File_Sync(fileno(ufp)) == 0;
}
