// Appends one message to a JAM base; see jam.h.  Every file is opened and
// everything needed is read and checked before the first byte is written.
// The writes then go text first, header second, index third and the base
// header's counters last, each synced to the disk before the next, so that
// neither a reader nor a crash ever leaves an index record pointing at a
// header or text that is not there; a write or sync that fails is undone by
// putting back the overwritten bytes and cutting the files to their old
// lengths.
#include "notice/jam.h"

#include "notice/crc32.h"
#include "notice/file_block.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little,
              "JAM records are written as little-endian blocks");

Jam_Clock_Function Jam_Clock = Jam_Local_Clock;
Jam_Sync_Function Jam_Sync = fdatasync;
uint32_t Jam_Lock_Timeout_Ms = 10000;
void (*Jam_Lock_Wait_Hook)(void);
int (*Jam_Before_Post)(UserMsg *Head, int *text_fd);
int (*Jam_Post_Planned)(int32_t number, const char *msgid);
void (*Jam_After_Post)(int32_t number);
Jam_Failure Jam_Last_Failure = JAM_POSTED;

constexpr size_t PATH_SIZE = 1024;      // HmbTxt
constexpr size_t SUBFIELD_SIZE = 2048;  // SubTxt
constexpr size_t ID_SIZE = 80;          // IdTxt
constexpr size_t COPY_SIZE = 8192;
constexpr uint32_t LOCK_RETRY_MS = 100;
constexpr int64_t SERIAL_LOOKBACK = 256;
constexpr int32_t MSG_ATTRIB = 0x11;    // LOCAL and SENT
static const char Program_Id[] = "VARNO1.1 ";
// The text's character set, as a FidoNet CHRS kludge (level 2: a two-byte
// set), so that readers and tossers label the notice GB2312 by itself.
static const char Charset_Kludge[] = "CHRS: GB2312 2";

enum SubfieldType : int32_t {
    SUB_OADDRESS = 0,
    SUB_DADDRESS = 1,
    SUB_SENDERNAME = 2,
    SUB_RECEIVERNAME = 3,
    SUB_MSGID = 4,
    SUB_SUBJECT = 6,
    SUB_PID = 7,
    SUB_FTSKLUDGE = 2000,
};

uint32_t Jam_Local_Clock(void)
{
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local)) return (uint32_t)now;
    return (uint32_t)(now + local.tm_gmtoff);
}

/* ==== File helpers ==== */

// base + ext into out; 0 when it does not fit.
static int form_path(char *out, const char *base, const char *ext)
{
    int n = snprintf(out, PATH_SIZE, "%s%s", base, ext);
    return n > 0 && (size_t)n < PATH_SIZE;
}

// The base's lock: a write lock on byte 0 of the .jhr file, as the board's
// tossers take it.  Retried until Jam_Lock_Timeout_Ms has passed.
int Jam_Lock_Base(int fd)
{
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    for (uint32_t waited = 0;; waited += LOCK_RETRY_MS) {
        if (fcntl(fd, F_SETLK, &lock) == 0) return 1;
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) return 0;
        if (waited >= Jam_Lock_Timeout_Ms) return 0;
        if (waited == 0 && Jam_Lock_Wait_Hook) Jam_Lock_Wait_Hook();
        usleep(LOCK_RETRY_MS * 1000);
    }
}

void Jam_Unlock_Base(int fd)
{
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    fcntl(fd, F_SETLK, &lock);
}

/* ==== One append ==== */

// The open files and what was read from them for one call.
static int Jhr_Fd, Jdt_Fd, Jdx_Fd, Txt_Fd;
static bool Txt_Handed;   // Txt_Fd is Jam_Before_Post's, not opened here
static int64_t Jhr_Len, Jdt_Len, Jdx_Len, Txt_Len;
static uint8_t SubTxt[SUBFIELD_SIZE];
static size_t Sub_Len;

// Closes the files; a text descriptor handed over by Jam_Before_Post is the
// caller's and stays open.
static void close_all(void)
{
    int *fds[] = {&Jhr_Fd, &Jdt_Fd, &Jdx_Fd, &Txt_Fd};
    for (int *fd : fds) {
        if (*fd >= 0 && !(fd == &Txt_Fd && Txt_Handed)) close(*fd);
        *fd = -1;
    }
    Txt_Handed = false;
}

// Opens the three files of the base; 1 when all are open.
static int open_base(const char *JamFile)
{
    char HmbTxt[PATH_SIZE];
    Jhr_Fd = Jdt_Fd = Jdx_Fd = Txt_Fd = -1;
    if (form_path(HmbTxt, JamFile, ".jhr")) Jhr_Fd = open(HmbTxt, O_RDWR | O_CLOEXEC);
    if (form_path(HmbTxt, JamFile, ".jdt")) Jdt_Fd = open(HmbTxt, O_RDWR | O_CLOEXEC);
    if (form_path(HmbTxt, JamFile, ".jdx")) Jdx_Fd = open(HmbTxt, O_RDWR | O_CLOEXEC);
    return Jhr_Fd >= 0 && Jdt_Fd >= 0 && Jdx_Fd >= 0;
}

// Opens the file whose bytes become the text, named in Head; 1 when open.
static int open_text(const UserMsg &Head, int handed_fd)
{
    if (handed_fd >= 0) {
        Txt_Fd = handed_fd;
        Txt_Handed = true;
        return 1;
    }
    char text_file[MSG_FILE_NAME_SIZE];
    size_t length = strnlen(Head.MsgFileName, sizeof Head.MsgFileName - 1);
    memcpy(text_file, Head.MsgFileName, length);
    text_file[length] = 0;
    Txt_Fd = open(text_file, O_RDONLY | O_CLOEXEC);
    return Txt_Fd >= 0;
}

// The files' lengths, measured under the lock: another writer may have
// appended between the opening and the lock.  1 when all are regular files.
static int measure_all(void)
{
    Jhr_Len = file_length(Jhr_Fd);
    Jdt_Len = file_length(Jdt_Fd);
    Jdx_Len = file_length(Jdx_Fd);
    Txt_Len = file_length(Txt_Fd);
    return Jhr_Len >= 0 && Jdt_Len >= 0 && Jdx_Len >= 0 && Txt_Len >= 0;
}

// The serial of a message identifier "<address> <hex>" of this address, or
// -1 when data is in another form.
static int64_t serial_of(const char *data, size_t length, const char *address, size_t addr_len)
{
    if (length <= addr_len + 1 || length > addr_len + 9) return -1;
    if (memcmp(data, address, addr_len) != 0 || data[addr_len] != ' ') return -1;
    int64_t serial = 0;
    for (size_t i = addr_len + 1; i < length; i++) {
        char c = data[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return -1;
        serial = serial * 16 + digit;
    }
    return serial;
}

int Jam_Header_Msgid(int jhr_fd, int64_t jhr_length, int64_t pos, char *id, size_t cap)
{
    JAMHDRrecord header;
    uint8_t subfields[SUBFIELD_SIZE];
    if (pos < JAM_BASE_HEADER_SIZE || pos + (int64_t)sizeof header > jhr_length) return -1;
    if (!read_at(jhr_fd, pos, &header, sizeof header)) return -1;
    if (memcmp(header.Signature, "JAM", 4) != 0) return -1;
    int64_t in_file = jhr_length - pos - (int64_t)sizeof header;
    size_t length = header.SubFieldLen < sizeof subfields ? header.SubFieldLen : sizeof subfields;
    if ((int64_t)length > in_file) return -1;
    if (!read_at(jhr_fd, pos + (int64_t)sizeof header, subfields, length)) return -1;
    for (size_t at = 0; at + sizeof(SubHdr) <= length;) {
        SubHdr head;
        memcpy(&head, subfields + at, sizeof head);
        at += sizeof head;
        size_t data_len = (uint32_t)head.MsgLen;
        if (data_len > length - at) return -1;
        if (head.MsgId == SUB_MSGID) {
            if (data_len > cap) return -1;
            memcpy(id, subfields + at, data_len);
            return (int)data_len;
        }
        at += data_len;
    }
    return -1;
}

// The serial of the message identifier in the header at pos when it is one
// of this address, or -1.
static int64_t serial_at(int64_t pos, const char *address, size_t addr_len)
{
    char id[SUBFIELD_SIZE];
    int length = Jam_Header_Msgid(Jhr_Fd, Jhr_Len, pos, id, sizeof id);
    return length < 0 ? -1 : serial_of(id, (size_t)length, address, addr_len);
}

// The serial for a new message identifier of this address: the clock
// reading, or one more than the newest serial of this address among the
// last messages of the base when that is not below it.  Several posts in
// one second, and a clock set back (the local clock goes back an hour every
// autumn), therefore still give distinct identifiers.  Only the last
// SERIAL_LOOKBACK index records are read, so a post costs the same however
// large the base grows; "no header" records and damaged headers are passed.
static uint32_t new_serial(uint32_t now, int64_t records, const char *address, size_t addr_len)
{
    int64_t stop = records > SERIAL_LOOKBACK ? records - SERIAL_LOOKBACK : 0;
    for (int64_t k = records - 1; k >= stop; k--) {
        JDXStru entry;
        if (!read_at(Jdx_Fd, k * (int64_t)sizeof entry, &entry, sizeof entry)) continue;
        int64_t serial = serial_at((uint32_t)entry.HdrOfs, address, addr_len);
        if (serial < 0) continue;
        return serial >= now && serial < UINT32_MAX ? (uint32_t)serial + 1 : now;
    }
    return now;
}

// 1 when the text of each of the base's last messages lies within the
// .jdt file as it is.  A .jdt shorter than its headers say is damaged: a new
// text written at its end would lie where another header points.  The same
// last SERIAL_LOOKBACK index records as new_serial are read; "no header"
// records and headers that are not there are passed.
static int texts_within_jdt(int64_t records)
{
    int64_t stop = records > SERIAL_LOOKBACK ? records - SERIAL_LOOKBACK : 0;
    for (int64_t k = records - 1; k >= stop; k--) {
        JDXStru entry;
        JAMHDRrecord header;
        if (!read_at(Jdx_Fd, k * (int64_t)sizeof entry, &entry, sizeof entry)) continue;
        int64_t pos = (uint32_t)entry.HdrOfs;
        if (pos < JAM_BASE_HEADER_SIZE || pos + (int64_t)sizeof header > Jhr_Len) continue;
        if (!read_at(Jhr_Fd, pos, &header, sizeof header) || memcmp(header.Signature, "JAM", 4) != 0)
            continue;
        if ((int64_t)(uint32_t)header.Offset + (uint32_t)header.TxtLen > Jdt_Len) return 0;
    }
    return 1;
}

// Appends one subfield to SubTxt; the buffer holds the largest envelope
// with room to spare, so the check only guards the buffer.
static void add_subfield(int32_t type, const char *data, size_t length)
{
    SubHdr head = {type, (int32_t)length};
    if (Sub_Len + sizeof head + length > sizeof SubTxt) return;
    memcpy(SubTxt + Sub_Len, &head, sizeof head);
    memcpy(SubTxt + Sub_Len + sizeof head, data, length);
    Sub_Len += sizeof head + length;
}

static void add_string_subfield(int32_t type, const char *text, size_t width)
{
    add_subfield(type, text, strnlen(text, width));
}

// JAM text ends every line in CR, the last line too: a CR LF pair or a lone
// LF of the text file becomes one CR, and a last line without a line end
// gets one.  Passes the text file's bytes in that form to the .jdt file at
// offset, or only counts them when offset is -1.  Returns the length of the
// text in JAM's form, or -1 when a read or write failed.
static int64_t post_text(int64_t offset)
{
    uint8_t in[COPY_SIZE], out[COPY_SIZE + 1];
    int64_t posted = 0;
    bool after_cr = false, ends_in_cr = false;
    for (int64_t done = 0; done < Txt_Len;) {
        size_t want = (size_t)(Txt_Len - done < (int64_t)sizeof in ? Txt_Len - done
                                                                   : (int64_t)sizeof in);
        if (!read_at(Txt_Fd, done, in, want)) return -1;
        size_t n = 0;
        for (size_t i = 0; i < want; i++) {
            if (in[i] != '\n') out[n++] = in[i];
            else if (!after_cr) out[n++] = '\r';
            after_cr = in[i] == '\r';
        }
        if (n > 0) ends_in_cr = out[n - 1] == '\r';
        if (done + (int64_t)want == Txt_Len && posted + (int64_t)n > 0 && !ends_in_cr)
            out[n++] = '\r';
        if (offset >= 0 && !write_at(Jdt_Fd, offset + posted, out, n)) return -1;
        posted += (int64_t)n;
        done += (int64_t)want;
    }
    return posted;
}

// What a message overwrites besides appending: the counters in the base
// header and a torn tail of the index (a record cut short by a crash, which
// the new record replaces).  Kept so that a failed post can put them back.
static uint32_t Old_Counters[2];
static uint8_t Old_Index_Tail[sizeof(JDXStru)];

// Undoes a partly written message: the overwritten bytes back, every file
// back to its old length, and that state synced as far as the disk allows.
// Nothing more can be done when that fails too; the result is -1 either way.
static void cut_back(void)
{
    size_t tail = (size_t)(Jdx_Len % (int64_t)sizeof(JDXStru));
    write_at(Jhr_Fd, JAM_BASE_MOD_COUNTER, Old_Counters, sizeof Old_Counters);
    write_at(Jdx_Fd, Jdx_Len - (int64_t)tail, Old_Index_Tail, tail);
    int fds[] = {Jdt_Fd, Jhr_Fd, Jdx_Fd};
    int64_t lengths[] = {Jdt_Len, Jhr_Len, Jdx_Len};
    for (int i = 0; i < 3; i++)
        if (ftruncate(fds[i], (off_t)lengths[i]) != 0 || Jam_Sync(fds[i]) != 0) continue;
}

// Writes the message in the order that keeps the base sound after a crash
// at any point: the text, the header, the index record that makes the
// message visible, and the counters last, each synced before the next is
// written.  When this returns 1 the whole message is on the disk, so the
// change that the message announces may follow.
static int write_synced(const JAMHDRrecord &header, int64_t hdr_pos, const JDXStru &index,
                        int64_t records, const uint32_t *counters)
{
    return post_text(Jdt_Len) == header.TxtLen && Jam_Sync(Jdt_Fd) == 0 &&
           write_at(Jhr_Fd, hdr_pos, &header, sizeof header) &&
           write_at(Jhr_Fd, hdr_pos + (int64_t)sizeof header, SubTxt, Sub_Len) &&
           Jam_Sync(Jhr_Fd) == 0 &&
           write_at(Jdx_Fd, records * (int64_t)sizeof index, &index, sizeof index) &&
           Jam_Sync(Jdx_Fd) == 0 &&
           write_at(Jhr_Fd, JAM_BASE_MOD_COUNTER, counters, 2 * sizeof *counters) &&
           Jam_Sync(Jhr_Fd) == 0;
}

// The body of WriteJamMsg with the files open and the base locked.
static int32_t append_message(const UserMsg &Head)
{
    // Base header: signature, counters, number of index record 0.
    uint8_t base[24];
    if (!measure_all()) return -1;
    if (Jhr_Len < JAM_BASE_HEADER_SIZE || !read_at(Jhr_Fd, 0, base, sizeof base)) return -1;
    if (memcmp(base, "JAM", 4) != 0) return -1;
    uint32_t counters[2], base_msg_num;
    memcpy(counters, base + JAM_BASE_MOD_COUNTER, sizeof counters);
    memcpy(&base_msg_num, base + JAM_BASE_MSG_NUM, sizeof base_msg_num);
    // A counter that would wrap to 0 is no count a reader can trust.
    if (counters[0] == UINT32_MAX || counters[1] == UINT32_MAX) return -1;

    // The new header goes at the end of the header file, whatever the index
    // says: other tools rewrite a changed header there too, so the last
    // index record need not point at the last header.
    int64_t records = Jdx_Len / (int64_t)sizeof(JDXStru);
    int64_t hdr_pos = Jhr_Len;
    if (!texts_within_jdt(records)) return -1;
    int64_t msg_num = (int64_t)base_msg_num + records;
    memcpy(Old_Counters, counters, sizeof Old_Counters);
    size_t tail = (size_t)(Jdx_Len % (int64_t)sizeof(JDXStru));
    if (!read_at(Jdx_Fd, Jdx_Len - (int64_t)tail, Old_Index_Tail, tail)) return -1;

    // Subfields; the clock is read for the identifier, MsgIDCrc, DateWrite.
    char IdTxt[ID_SIZE];
    size_t from_len = strnlen(Head.FromBBS, sizeof Head.FromBBS);
    uint32_t serial = new_serial(Jam_Clock(), records, Head.FromBBS, from_len);
    snprintf(IdTxt, sizeof IdTxt, "%.*s %lx", (int)from_len, Head.FromBBS, (unsigned long)serial);
    Sub_Len = 0;
    add_string_subfield(SUB_SENDERNAME, Head.FromWho, sizeof Head.FromWho);
    add_string_subfield(SUB_OADDRESS, Head.FromBBS, sizeof Head.FromBBS);
    add_string_subfield(SUB_RECEIVERNAME, Head.ToWho, sizeof Head.ToWho);
    add_string_subfield(SUB_DADDRESS, Head.ToBBS, sizeof Head.ToBBS);
    add_string_subfield(SUB_SUBJECT, Head.Subject, sizeof Head.Subject);
    add_string_subfield(SUB_MSGID, IdTxt, sizeof IdTxt);
    add_subfield(SUB_PID, Program_Id, sizeof Program_Id - 1);
    add_subfield(SUB_FTSKLUDGE, Charset_Kludge, sizeof Charset_Kludge - 1);

    int64_t text_len = post_text(-1);
    if (text_len < 0) return -1;
    JAMHDRrecord header;
    memset(&header, 0, sizeof header);
    memcpy(header.Signature, "JAM", 4);
    header.Revision = 1;
    header.SubFieldLen = (uint32_t)Sub_Len;
    header.MsgIDCrc = (int32_t)Jam_Clock();
    header.DateWrite = (int32_t)Jam_Clock();
    header.MsgNum = (int32_t)msg_num;
    header.Attrib = MSG_ATTRIB;
    header.Offset = (int32_t)Jdt_Len;
    header.TxtLen = (int32_t)text_len;
    header.PasswordCrc = -1;

    // Every position and count must fit the records' 32-bit fields.
    if (msg_num > INT32_MAX || Jdt_Len + text_len > INT32_MAX ||
        hdr_pos + (int64_t)(sizeof header + Sub_Len) > INT32_MAX)
        return -1;

    JDXStru index;
    size_t to_len = strnlen(Head.ToWho, sizeof Head.ToWho);
    index.UserCrc = (int32_t)Jam_Name_Crc(Head.ToWho, to_len);
    index.HdrOfs = (int32_t)hdr_pos;
    counters[0]++;
    counters[1]++;

    if (Jam_Post_Planned && !Jam_Post_Planned((int32_t)msg_num, IdTxt)) {
        Jam_Last_Failure = JAM_STOPPED;
        return -1;
    }
    Jam_Last_Failure = JAM_WRITE_FAILED;
    if (!write_synced(header, hdr_pos, index, records, counters)) {
        cut_back();
        return -1;
    }
    if (Jam_After_Post) Jam_After_Post((int32_t)msg_num);
    return (int32_t)msg_num;
}

int32_t WriteJamMsg(const char *JamFile, UserMsg Head)
{
    int32_t result = -1;
    if (!open_base(JamFile)) {
        Jam_Last_Failure = JAM_BASE_MISSING;
    } else if (!Jam_Lock_Base(Jhr_Fd)) {
        Jam_Last_Failure = JAM_LOCK_NOT_HAD;
    } else {
        int text_fd = -1;
        if (Jam_Before_Post && !Jam_Before_Post(&Head, &text_fd)) {
            Jam_Last_Failure = JAM_STOPPED;
        } else if (!open_text(Head, text_fd)) {
            Jam_Last_Failure = JAM_TEXT_MISSING;
        } else {
            Jam_Last_Failure = JAM_BASE_DAMAGED;   // until the writes begin
            result = append_message(Head);
        }
        Jam_Unlock_Base(Jhr_Fd);
    }
    if (result >= 0) Jam_Last_Failure = JAM_POSTED;
    close_all();
    return result;
}
