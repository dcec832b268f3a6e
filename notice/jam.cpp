// The JAM writer's handle; see jam.h.  Every file is opened and everything
// needed is read and checked before the first byte is written.  The writes
// then go text first, header second, index third and the base header's
// counters last, each synced to the disk before the next, so that neither a
// reader nor a crash ever leaves an index record pointing at a header or
// text that is not there; a write or sync that fails is undone by putting
// back the overwritten bytes and cutting the files to their old lengths.
#include "notice/jam.h"

#include "notice/crc32.h"
#include "notice/file_block.h"
#include "notice/jam_count.h"
#include "notice/jam_subfields.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little,
              "JAM records are written as little-endian blocks");

Jam_Clock_Function Jam_Clock = Jam_Local_Clock;
Jam_Sync_Function Jam_Sync = fdatasync;

constexpr size_t PATH_SIZE = 1024;      // HmbTxt
constexpr size_t COPY_SIZE = 8192;
constexpr uint32_t LOCK_RETRY_MS = 100;
constexpr int32_t MSG_ATTRIB = 0x11;    // LOCAL and SENT
// The text's character set, as a FidoNet CHRS kludge (level 2: a two-byte
// set), so that readers and tossers label the notice GB2312 by itself.
static const char Charset_Kludge[] = "CHRS: GB2312 2";

uint32_t Jam_Local_Time(int64_t moment)
{
    time_t t = (time_t)moment;
    struct tm local;
    if (!localtime_r(&t, &local)) return (uint32_t)moment;
    return (uint32_t)(moment + local.tm_gmtoff);
}

uint32_t Jam_Local_Clock(void)
{
    return Jam_Local_Time((int64_t)time(nullptr));
}

/* ==== Opening and the lock ==== */

// base + ext into out; 0 when it does not fit.
static int form_path(char *out, const char *base, const char *ext)
{
    int n = snprintf(out, PATH_SIZE, "%s%s", base, ext);
    return n > 0 && (size_t)n < PATH_SIZE;
}

int Jam_Open_File(const char *path, int access)
{
    int fd = open(path, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

Jam_Status Jam_Open(JamBase *base, const char *JamFile)
{
    memset(base, 0, sizeof *base);
    base->jhr_fd = base->jdt_fd = base->jdx_fd = -1;
    char HmbTxt[PATH_SIZE];
    if (form_path(HmbTxt, JamFile, ".jhr")) base->jhr_fd = Jam_Open_File(HmbTxt, O_RDWR);
    if (form_path(HmbTxt, JamFile, ".jdt")) base->jdt_fd = Jam_Open_File(HmbTxt, O_RDWR);
    if (form_path(HmbTxt, JamFile, ".jdx")) base->jdx_fd = Jam_Open_File(HmbTxt, O_RDWR);
    return base->jhr_fd >= 0 && base->jdt_fd >= 0 && base->jdx_fd >= 0 ? JAM_OK : JAM_BASE_MISSING;
}

static int lock_byte_0(int fd, short type)
{
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return fcntl(fd, F_SETLK, &lock);
}

Jam_Status Jam_Lock(JamBase *base, uint32_t timeout_ms, void (*waiting)(void))
{
    if (base->jhr_fd < 0) return JAM_BASE_MISSING;
    for (uint32_t waited = 0;; waited += LOCK_RETRY_MS) {
        if (lock_byte_0(base->jhr_fd, F_WRLCK) == 0) {
            base->locked = true;
            return JAM_OK;
        }
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) return JAM_LOCK_NOT_HAD;
        if (waited >= timeout_ms) return JAM_LOCK_NOT_HAD;
        if (waited == 0 && waiting) waiting();
        usleep(LOCK_RETRY_MS * 1000);
    }
}

void Jam_Unlock(JamBase *base)
{
    if (!base->locked) return;
    lock_byte_0(base->jhr_fd, F_UNLCK);
    base->locked = false;
}

void Jam_Close(JamBase *base)
{
    Jam_Unlock(base);
    int *fds[] = {&base->jhr_fd, &base->jdt_fd, &base->jdx_fd};
    for (int *fd : fds) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

/* ==== Reading the base ==== */

Jam_Status Jam_Measure(JamBase *base)
{
    base->length.jhr = file_length(base->jhr_fd);
    base->length.jdt = file_length(base->jdt_fd);
    base->length.jdx = file_length(base->jdx_fd);
    if (base->length.jhr < 0 || base->length.jdt < 0 || base->length.jdx < 0) return JAM_BASE_MISSING;
    // Base header: signature, counters, number of index record 0.
    uint8_t head[24];
    if (base->length.jhr < JAM_BASE_HEADER_SIZE || !read_at(base->jhr_fd, 0, head, sizeof head) ||
        memcmp(head, "JAM", 4) != 0)
        return JAM_BASE_DAMAGED;
    memcpy(&base->mod_counter, head + JAM_BASE_MOD_COUNTER, 4);
    memcpy(&base->active_msgs, head + JAM_BASE_ACTIVE_MSGS, 4);
    memcpy(&base->base_msg_num, head + JAM_BASE_MSG_NUM, 4);
    return JAM_OK;
}

// The base's last messages (JAM_SERIAL_LOOKBACK of them), read once: 1
// when the text of each lies within the .jdt file as it is, and the
// serials of the MSGIDs of this address among them into seen (*count).  A
// .jdt shorter than its headers say is damaged: a new text written at its
// end would lie where another header points.  "No header" records and
// headers that are not there are passed.
static int look_back(const JamBase *base, int64_t records, const char *address, size_t addr_len, uint32_t *seen,
                     size_t *count)
{
    *count = 0;
    JDXStru entries[JAM_SERIAL_LOOKBACK];
    for (size_t k = Jam_Recent_Index(base, records, entries); k-- > 0;) {
        JAMHDRrecord header;
        uint8_t subfields[JAM_SUBFIELDS_SIZE];
        size_t length = 0;
        const int64_t pos = (uint32_t)entries[k].HdrOfs;
        if (!Jam_Read_Header(base->jhr_fd, base->length.jhr, pos, &header, subfields, &length)) {
            // Its subfields may run past the end: its text still counts.
            if (pos < JAM_BASE_HEADER_SIZE || pos + (int64_t)sizeof header > base->length.jhr ||
                !read_at(base->jhr_fd, pos, &header, sizeof header) || memcmp(header.Signature, "JAM", 4) != 0)
                continue;
        }
        if ((int64_t)(uint32_t)header.Offset + (uint32_t)header.TxtLen > base->length.jdt) return 0;
        const int64_t serial = Jam_Subfields_Serial(subfields, length, address, addr_len);
        if (serial >= 0) seen[(*count)++] = (uint32_t)serial;
    }
    return 1;
}

/* ==== Planning ==== */

// Appends one subfield to the plan's subfields; the buffer holds the
// largest envelope with room to spare, so the check only guards the buffer.
static void add_subfield(JamPlan *plan, int32_t type, const char *data, size_t length)
{
    SubHdr head = {type, (int32_t)length};
    if (plan->subfields_length + sizeof head + length > sizeof plan->subfields) return;
    memcpy(plan->subfields + plan->subfields_length, &head, sizeof head);
    memcpy(plan->subfields + plan->subfields_length + sizeof head, data, length);
    plan->subfields_length += sizeof head + length;
}

static void add_string_subfield(JamPlan *plan, int32_t type, const char *text, size_t width)
{
    add_subfield(plan, type, text, strnlen(text, width));
}

// JAM text ends every line in CR, the last line too: a CR LF pair or a lone
// LF of the text file becomes one CR, and a last line without a line end
// gets one.  Passes the text file's bytes in that form to jdt_fd at
// offset, or only counts them when jdt_fd is -1; *digest (null: none) gets
// their checksum.  Returns the length of the text in JAM's form, or -1
// when a read or write failed.
static int64_t post_text(const JamPlan &plan, int jdt_fd, int64_t offset, uint32_t *digest)
{
    uint32_t crc = CRC_START;
    uint8_t in[COPY_SIZE], out[COPY_SIZE + 1];
    const int64_t length = plan.text_file_length;
    int64_t posted = 0;
    bool after_cr = false, ends_in_cr = false;
    for (int64_t done = 0; done < length;) {
        size_t want = (size_t)(length - done < (int64_t)sizeof in ? length - done : (int64_t)sizeof in);
        if (!read_at(plan.text_fd, done, in, want)) return -1;
        size_t n = 0;
        for (size_t i = 0; i < want; i++) {
            if (in[i] != '\n') out[n++] = in[i];
            else if (!after_cr) out[n++] = '\r';
            after_cr = in[i] == '\r';
        }
        if (n > 0) ends_in_cr = out[n - 1] == '\r';
        if (done + (int64_t)want == length && posted + (int64_t)n > 0 && !ends_in_cr) out[n++] = '\r';
        if (jdt_fd >= 0 && !write_at(jdt_fd, offset + posted, out, n)) return -1;
        if (digest) crc = Crc32_Bytes(crc, out, n);
        posted += (int64_t)n;
        done += (int64_t)want;
    }
    if (digest) *digest = crc;
    return posted;
}

// The counters after the post: the base header's, one up.  Counters that
// cannot be right (another JAM program wrote garbage there: more active
// messages than the index has records, a ModCounter that cannot be raised
// without wrapping) are set from the index first, or each post would carry
// the garbage on.  0 when the index cannot be read.
static int plan_counters(const JamBase *base, int64_t records, JamPlan *plan)
{
    uint32_t mod = base->mod_counter, active = base->active_msgs;
    if ((int64_t)active > records || mod == UINT32_MAX) {
        if (Jam_Count_Measured(base, &active) != JAM_OK) return 0;
        if (mod == UINT32_MAX) mod = (uint32_t)records;
        plan->counters_set = true;
    }
    plan->counters[0] = mod + 1;
    plan->counters[1] = active + 1;
    return 1;
}

Jam_Status Jam_Plan(JamBase *base, const UserMsg &Head, int text_fd, JamPlan *plan)
{
    memset(plan, 0, sizeof *plan);
    if (!base->locked) return JAM_LOCK_NOT_HAD;
    const Jam_Status measured = Jam_Measure(base);
    if (measured != JAM_OK) return measured;
    plan->text_fd = text_fd;
    plan->text_file_length = text_fd >= 0 ? file_length(text_fd) : -1;
    if (plan->text_file_length < 0) return JAM_TEXT_MISSING;

    // The new header goes at the end of the header file, whatever the index
    // says: other tools rewrite a changed header there too, so the last
    // index record need not point at the last header.
    plan->before = base->length;
    const int64_t records = base->length.jdx / (int64_t)sizeof(JDXStru);
    const int64_t hdr_pos = base->length.jhr;
    const size_t from_len = strnlen(Head.FromBBS, sizeof Head.FromBBS);
    uint32_t seen[JAM_SERIAL_LOOKBACK];
    size_t seen_count;
    if (!look_back(base, records, Head.FromBBS, from_len, seen, &seen_count)) return JAM_BASE_DAMAGED;
    const int64_t msg_num = (int64_t)base->base_msg_num + records;
    plan->old_counters[0] = base->mod_counter;
    plan->old_counters[1] = base->active_msgs;
    if (!plan_counters(base, records, plan)) return JAM_BASE_DAMAGED;
    const size_t tail = (size_t)(base->length.jdx % (int64_t)sizeof(JDXStru));
    if (!read_at(base->jdx_fd, base->length.jdx - (int64_t)tail, plan->old_index_tail, tail))
        return JAM_BASE_DAMAGED;

    // Subfields; the clock is read for MsgIDCrc and DateWrite.
    const uint32_t serial = Jam_New_Serial(seen, seen_count);
    snprintf(plan->msgid, sizeof plan->msgid, "%.*s %lx", (int)from_len, Head.FromBBS,
             (unsigned long)serial);
    add_string_subfield(plan, SUB_SENDERNAME, Head.FromWho, sizeof Head.FromWho);
    add_string_subfield(plan, SUB_OADDRESS, Head.FromBBS, sizeof Head.FromBBS);
    add_string_subfield(plan, SUB_RECEIVERNAME, Head.ToWho, sizeof Head.ToWho);
    add_string_subfield(plan, SUB_DADDRESS, Head.ToBBS, sizeof Head.ToBBS);
    add_string_subfield(plan, SUB_SUBJECT, Head.Subject, sizeof Head.Subject);
    add_string_subfield(plan, SUB_MSGID, plan->msgid, sizeof plan->msgid);
    add_subfield(plan, SUB_PID, Jam_Program_Id, JAM_PROGRAM_ID_LENGTH);
    add_subfield(plan, SUB_FTSKLUDGE, Charset_Kludge, sizeof Charset_Kludge - 1);

    const int64_t text_len = post_text(*plan, -1, 0, &plan->text_digest);
    if (text_len < 0) return JAM_TEXT_MISSING;
    JAMHDRrecord &header = plan->header;
    memcpy(header.Signature, "JAM", 4);
    header.Revision = 1;
    header.SubFieldLen = (uint32_t)plan->subfields_length;
    header.MsgIDCrc = (int32_t)Jam_Clock();
    header.DateWrite = (int32_t)Jam_Clock();
    header.MsgNum = (int32_t)msg_num;
    header.Attrib = MSG_ATTRIB;
    header.Offset = (int32_t)base->length.jdt;
    header.TxtLen = (int32_t)text_len;
    header.PasswordCrc = -1;

    // Every position and count must fit the records' 32-bit fields.
    plan->after.jhr = hdr_pos + (int64_t)(sizeof header + plan->subfields_length);
    plan->after.jdt = base->length.jdt + text_len;
    plan->after.jdx = (records + 1) * (int64_t)sizeof(JDXStru);
    if (msg_num > INT32_MAX || plan->after.jdt > INT32_MAX || plan->after.jhr > INT32_MAX)
        return JAM_BASE_DAMAGED;

    const size_t to_len = strnlen(Head.ToWho, sizeof Head.ToWho);
    plan->index.UserCrc = (int32_t)Jam_Name_Crc(Head.ToWho, to_len);
    plan->index.HdrOfs = (int32_t)hdr_pos;
    plan->header_digest = Jam_Header_Digest(header, plan->subfields, plan->subfields_length);
    plan->number = (int32_t)msg_num;
    return JAM_OK;
}

/* ==== Appending ==== */

// Undoes a partly written message: the overwritten bytes back, every file
// back to its old length, and that state synced.  1 when all of it was
// done; when it was not, nothing more can be done here.
static int cut_back(const JamBase *base, const JamPlan &plan)
{
    const size_t tail = (size_t)(plan.before.jdx % (int64_t)sizeof(JDXStru));
    int done = write_at(base->jhr_fd, JAM_BASE_MOD_COUNTER, plan.old_counters, sizeof plan.old_counters);
    done &= write_at(base->jdx_fd, plan.before.jdx - (int64_t)tail, plan.old_index_tail, tail);
    const int fds[] = {base->jdt_fd, base->jhr_fd, base->jdx_fd};
    const int64_t lengths[] = {plan.before.jdt, plan.before.jhr, plan.before.jdx};
    for (int i = 0; i < 3; i++)
        if (ftruncate(fds[i], (off_t)lengths[i]) != 0 || Jam_Sync(fds[i]) != 0) done = 0;
    return done;
}

// Writes the message in the order that keeps the base sound after a crash
// at any point: the text, the header, the index record that makes the
// message visible, and the counters last, each synced before the next is
// written.  When this returns 1 the whole message is on the disk, so the
// change that the message announces may follow.
static int write_synced(const JamBase *base, const JamPlan &plan)
{
    const int64_t hdr_pos = plan.before.jhr;
    const int64_t records = plan.before.jdx / (int64_t)sizeof(JDXStru);
    return post_text(plan, base->jdt_fd, plan.before.jdt, nullptr) == plan.header.TxtLen &&
           Jam_Sync(base->jdt_fd) == 0 &&
           write_at(base->jhr_fd, hdr_pos, &plan.header, sizeof plan.header) &&
           write_at(base->jhr_fd, hdr_pos + (int64_t)sizeof plan.header, plan.subfields,
                    plan.subfields_length) &&
           Jam_Sync(base->jhr_fd) == 0 &&
           write_at(base->jdx_fd, records * (int64_t)sizeof plan.index, &plan.index, sizeof plan.index) &&
           Jam_Sync(base->jdx_fd) == 0 &&
           write_at(base->jhr_fd, JAM_BASE_MOD_COUNTER, plan.counters, sizeof plan.counters) &&
           Jam_Sync(base->jhr_fd) == 0;
}

Jam_Status Jam_Append(JamBase *base, const JamPlan &plan)
{
    if (!base->locked) return JAM_LOCK_NOT_HAD;
    // The plan holds only for the base as it was planned.
    const Jam_Status measured = Jam_Measure(base);
    if (measured != JAM_OK) return measured;
    if (memcmp(&base->length, &plan.before, sizeof plan.before) != 0 ||
        base->mod_counter != plan.old_counters[0] || base->active_msgs != plan.old_counters[1])
        return JAM_BASE_DAMAGED;
    if (write_synced(base, plan)) return JAM_OK;
    return cut_back(base, plan) ? JAM_WRITE_FAILED : JAM_UNDO_FAILED;
}

/* ==== One message ==== */

// Opens the file whose bytes become the text, named in Head; -1 when it
// cannot be opened.
static int open_text(const UserMsg &Head)
{
    char text_file[MSG_FILE_NAME_SIZE];
    size_t length = strnlen(Head.MsgFileName, sizeof Head.MsgFileName - 1);
    memcpy(text_file, Head.MsgFileName, length);
    text_file[length] = 0;
    return open(text_file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

Jam_Status Jam_Post_Message(const char *JamFile, const UserMsg &Head, uint32_t timeout_ms,
                            void (*waiting)(void), int32_t *number)
{
    *number = -1;
    JamBase base;
    JamPlan plan;
    int text_fd = -1;
    Jam_Status status = Jam_Open(&base, JamFile);
    if (status == JAM_OK) status = Jam_Lock(&base, timeout_ms, waiting);
    if (status == JAM_OK) {
        text_fd = open_text(Head);
        status = text_fd < 0 ? JAM_TEXT_MISSING : Jam_Plan(&base, Head, text_fd, &plan);
    }
    if (status == JAM_OK) status = Jam_Append(&base, plan);
    if (status == JAM_OK) *number = plan.number;
    if (text_fd >= 0) close(text_fd);
    Jam_Close(&base);
    return status;
}

int32_t WriteJamMsg(const char *JamFile, UserMsg Head)
{
    int32_t number;
    Jam_Post_Message(JamFile, Head, JAM_LOCK_TIMEOUT_MS, nullptr, &number);
    return number;
}
