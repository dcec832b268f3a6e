// The JAM message base writer: the on-disk records of a base (index record,
// subfield head, message header), the envelope of one message, the writer's
// handle (open, lock, plan, append, unlock, close: a caller whose own files
// must change in step with the base runs its steps between them) and
// WriteJamMsg, which runs them all to append one message.  The base is
// shared with the board, its tossers and its readers, so a message is either
// appended whole, under the base's lock, or not at all.
#pragma once

#include <cstddef>
#include <cstdint>

// Widths of the envelope's fields, terminator included.  A user name holds
// up to 35 characters, so the name fields take 36 bytes.
constexpr size_t MSG_NAME_SIZE = 36;
constexpr size_t MSG_ADDRESS_SIZE = 20;
constexpr size_t MSG_SUBJECT_SIZE = 80;
constexpr size_t MSG_FILE_NAME_SIZE = 80;

// The envelope of one message: NUL-terminated byte strings.
struct UserMsg {
    char FromWho[MSG_NAME_SIZE];            // sender's name
    char ToWho[MSG_NAME_SIZE];              // recipient's name
    char FromBBS[MSG_ADDRESS_SIZE];         // origin address
    char ToBBS[MSG_ADDRESS_SIZE];           // destination address
    char Subject[MSG_SUBJECT_SIZE];
    char MsgFileName[MSG_FILE_NAME_SIZE];   // file whose bytes become the text
};

#pragma pack(push, 1)
// One record of the .jdx index: the recipient's name checksum and where the
// message header sits in the .jhr file.
struct JDXStru {
    int32_t UserCrc;
    int32_t HdrOfs;
};

// The head of one subfield in the .jhr file; MsgLen data bytes follow it.
struct SubHdr {
    int32_t MsgId;    // subfield type (16 bits) and a 16-bit zero
    int32_t MsgLen;
};

// The fixed part of a message header; SubFieldLen bytes of subfields follow.
struct JAMHDRrecord {
    uint8_t Signature[4];    // "JAM" and a zero byte
    int16_t Revision;        // 1
    int16_t RevWord;
    uint32_t SubFieldLen;
    int32_t TimeRead;
    int32_t MsgIDCrc;        // the time of writing, as DateWrite
    int32_t RepCrc;
    uint8_t RepTo;
    uint8_t Rep1st;
    uint8_t RepRead;
    uint8_t Unknow[9];
    int32_t DateWrite;       // local time, seconds since 1970
    int32_t DateReceived;
    int32_t DateProcess;
    int32_t MsgNum;
    int32_t Attrib;
    int32_t Attrib2;
    int32_t Offset;          // where the text starts in the .jdt file
    int32_t TxtLen;
    int32_t PasswordCrc;     // -1: no password
    int16_t Cost;
    int16_t Unknow2;
};
#pragma pack(pop)

static_assert(sizeof(JDXStru) == 8);
static_assert(sizeof(SubHdr) == 8);
static_assert(sizeof(JAMHDRrecord) == 76);
static_assert(offsetof(JAMHDRrecord, SubFieldLen) == 8);
static_assert(offsetof(JAMHDRrecord, MsgIDCrc) == 16);
static_assert(offsetof(JAMHDRrecord, DateWrite) == 36);
static_assert(offsetof(JAMHDRrecord, MsgNum) == 48);
static_assert(offsetof(JAMHDRrecord, Attrib) == 52);
static_assert(offsetof(JAMHDRrecord, Offset) == 60);
static_assert(offsetof(JAMHDRrecord, PasswordCrc) == 68);
static_assert(offsetof(JAMHDRrecord, Cost) == 72);

// The base header: the first 1024 bytes of the .jhr file.  The writer reads
// the first 24 of them and writes only ModCounter and ActiveMsgs.
constexpr int32_t JAM_BASE_HEADER_SIZE = 1024;
constexpr int32_t JAM_BASE_DATE_CREATED = 4;
constexpr int32_t JAM_BASE_MOD_COUNTER = 8;
constexpr int32_t JAM_BASE_ACTIVE_MSGS = 12;
constexpr int32_t JAM_BASE_PASSWORD_CRC = 16;
constexpr int32_t JAM_BASE_MSG_NUM = 20;

// The clock for the three time values of a message: seconds since 1970 of
// the local wall-clock reading.  Tests replace it.
typedef uint32_t (*Jam_Clock_Function)(void);
extern Jam_Clock_Function Jam_Clock;
uint32_t Jam_Local_Clock(void);
// A moment (seconds since 1970, as time() gives it) on the local wall
// clock, as DateWritten holds it.
uint32_t Jam_Local_Time(int64_t moment);

// Brings what was written to an open file onto the disk; 0 when done, as
// fdatasync.  Tests replace it to see the order of the syncs or to make one
// fail.
typedef int (*Jam_Sync_Function)(int fd);
extern Jam_Sync_Function Jam_Sync;

// How long a writer waits for the base's lock before giving up, as the
// board's other JAM programs wait.
constexpr uint32_t JAM_LOCK_TIMEOUT_MS = 10000;
constexpr size_t JAM_MSGID_SIZE = 80;       // a message identifier and its terminator
constexpr size_t JAM_SUBFIELDS_SIZE = 2048;
constexpr uint32_t JAM_ATTRIB_DELETED = 0x80000000u;
constexpr uint32_t JAM_NO_HEADER = 0xFFFFFFFFu;   // an index record pointing nowhere

// The outcome of each step on a base.
enum Jam_Status {
    JAM_OK = 0,
    JAM_TEXT_MISSING,   // the text file could not be opened or read
    JAM_BASE_MISSING,   // a file of the base could not be opened as a regular file
    JAM_LOCK_NOT_HAD,   // the base's lock was not had in time
    JAM_BASE_DAMAGED,   // the base's records do not hold together
    JAM_WRITE_FAILED,   // a write or sync failed; the base is as it was
    JAM_UNDO_FAILED,    // a write or sync failed, and so did putting the base back
};

// Opens one file of a base as every reader and writer of the door opens
// them: never through a symbolic link, never waiting on a FIFO nor taking
// a terminal put in its place, close-on-exec, and only a regular file.
// access is O_RDONLY or O_RDWR.  Returns the descriptor, or -1 with errno
// set (ELOOP for a symbolic link, EINVAL for a file that is not regular).
int Jam_Open_File(const char *path, int access);

// The three files' lengths.
struct JamLengths {
    int64_t jhr, jdt, jdx;
};

// An open base.  Every step that reads the base measures it again and
// reads its header (signature, counters, BaseMsgNum) into these fields.
struct JamBase {
    int jhr_fd, jdt_fd, jdx_fd;   // -1 when not open
    bool locked;
    JamLengths length;
    uint32_t mod_counter, active_msgs, base_msg_num;
};

// One message as planned under the lock: everything that the append
// writes, worked out before its first byte.
struct JamPlan {
    int32_t number;                     // BaseMsgNum + index records
    char msgid[JAM_MSGID_SIZE];         // "<FromBBS> <serial>", the serial drawn
    JAMHDRrecord header;
    JDXStru index;
    uint8_t subfields[JAM_SUBFIELDS_SIZE];
    size_t subfields_length;
    int text_fd;                        // the text file's bytes, read from its start
    int64_t text_file_length;
    JamLengths before;                  // the files' lengths before the post
    JamLengths after;                   // where the post's bytes end
    uint32_t header_digest;             // of the header's lasting bytes (jam_subfields.h)
    uint32_t text_digest;               // of the text as posted (crc32.h)
    uint32_t counters[2];               // ModCounter and ActiveMsgs after the post
    uint32_t old_counters[2];           // as the base header held them
    bool counters_set;                  // those could not be right: set from the index
    uint8_t old_index_tail[sizeof(JDXStru)];   // a torn record the new one replaces
};

// The writer's handle, step by step; each step returns its outcome.
// Jam_Open opens JamFile.jhr, .jdt and .jdx (JamFile: path without
// extension) with Jam_Open_File; JAM_BASE_MISSING when one of them does
// not open.  Jam_Close closes whatever was opened, after either outcome,
// and lets go of the lock.
Jam_Status Jam_Open(JamBase *base, const char *JamFile);
// Takes the base's lock (a write lock on byte 0 of .jhr, as the board's
// tossers take it), retried for up to timeout_ms.  waiting (null: none) is
// called once when the lock is not free at the first try, before the wait.
Jam_Status Jam_Lock(JamBase *base, uint32_t timeout_ms, void (*waiting)(void));
// Measures the base's three files again and reads its header into base:
// JAM_OK; JAM_BASE_MISSING when a file is not open; JAM_BASE_DAMAGED when
// .jhr holds no base header signed "JAM".
Jam_Status Jam_Measure(JamBase *base);
// Plans the next message with the envelope Head and the text of text_fd
// (read from its start, stays the caller's): its number, identifier,
// header, subfields and index record, the files' lengths before and after
// it, the digests of its header and text, and the counters after it.
// Counters that cannot be right (more active messages than the index has
// records, or a ModCounter that cannot be raised without wrapping, as
// other JAM programs have been seen to leave them) are set from the index
// (plan->counters_set).  The lock must be held; nothing is written.
Jam_Status Jam_Plan(JamBase *base, const UserMsg &Head, int text_fd, JamPlan *plan);
// Appends the planned message: text, header, index record and the base
// header's counters, each synced before the next is written.  JAM_OK when
// all of it is on the disk; a failure puts the overwritten bytes back and
// cuts the files to their old lengths (JAM_WRITE_FAILED), or says that this
// failed too (JAM_UNDO_FAILED).  The lock must be held and the base as it
// was planned.
Jam_Status Jam_Append(JamBase *base, const JamPlan &plan);
void Jam_Unlock(JamBase *base);
void Jam_Close(JamBase *base);

// Appends one message to the base JamFile (path without extension; the
// files are JamFile.jhr, .jdt and .jdx), with the envelope Head and the
// text of the file Head.MsgFileName in JAM's form: every line, the last one
// too, ends in CR alone (CR LF and LF become CR).  The header's subfields
// carry the kludge "CHRS: GB2312 2", the text's character set, after the
// program identifier.  The message identifier is "<FromBBS> <serial>", the
// serial drawn as Jam_New_Serial draws it, so that no two are alike.  When
// it returns JAM_OK, *number is the new message's number (the base's
// BaseMsgNum plus the index records found, 1 for the first message of a
// new base) and the message's text, header, index record and the base's
// counters are on the disk, in that order; otherwise nothing was written.
// The lock is waited for as Jam_Lock does.
Jam_Status Jam_Post_Message(const char *JamFile, const UserMsg &Head, uint32_t timeout_ms,
                            void (*waiting)(void), int32_t *number);
// Jam_Post_Message with the board's lock timeout and no report of the
// wait: the new message's number, or -1 when nothing was written.
int32_t WriteJamMsg(const char *JamFile, UserMsg Head);
