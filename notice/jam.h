// The JAM message base writer: the on-disk records of a base (index record,
// subfield head, message header), the envelope of one message, and
// WriteJamMsg, which appends one message to an existing base.  The base is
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

// Brings what was written to an open file onto the disk; 0 when done, as
// fdatasync.  Tests replace it to see the order of the syncs or to make one
// fail.
typedef int (*Jam_Sync_Function)(int fd);
extern Jam_Sync_Function Jam_Sync;

// How long a writer waits for the base's lock before giving up.
extern uint32_t Jam_Lock_Timeout_Ms;
// Called once when the lock is not free at the first try, before the wait
// (so the operator can be told that the door waits); null for none.
extern void (*Jam_Lock_Wait_Hook)(void);

// Steps of a caller whose own files must change in step with the base, run
// inside WriteJamMsg while it holds the base's lock (null: none).
// Jam_Before_Post runs first and may fill or change the envelope (the text
// file is opened after it, so the text may be written there too); it may
// also set *text_fd (-1 on entry) to a descriptor open on the text it
// wrote, which is then read (from its start) instead of opening
// Head.MsgFileName by name, and stays the caller's to close;
// Jam_Post_Planned gets the number and the identifier the message will have
// before its first byte is written; either returns 0 to stop the post with
// nothing written (JAM_STOPPED).  Jam_After_Post runs once the whole message
// is on the disk, the lock still held.
extern int (*Jam_Before_Post)(UserMsg *Head, int *text_fd);
extern int (*Jam_Post_Planned)(int32_t number, const char *msgid);
extern void (*Jam_After_Post)(int32_t number);

// The base's lock on an open .jhr file, as WriteJamMsg takes it (waited for
// up to Jam_Lock_Timeout_Ms): 1 when had.  For readers that must see the
// base and change their own files while no other writer posts.
int Jam_Lock_Base(int jhr_fd);
void Jam_Unlock_Base(int jhr_fd);

// The MSGID subfield of the header at byte pos of an open .jhr file of
// jhr_length bytes: its bytes copied into id (cap bytes, no terminator
// added) and their count returned, or -1 when no whole header is there, it
// has no identifier among its first 2048 bytes of subfields, or the
// identifier is longer than cap.  Every length is checked against the file.
int Jam_Header_Msgid(int jhr_fd, int64_t jhr_length, int64_t pos, char *id, size_t cap);

// Why the last WriteJamMsg wrote nothing.
enum Jam_Failure {
    JAM_POSTED = 0,         // no failure: the message was appended
    JAM_TEXT_MISSING,       // the text file could not be opened
    JAM_BASE_MISSING,       // a file of the base could not be opened
    JAM_LOCK_NOT_HAD,       // the base's lock was not had in time
    JAM_BASE_DAMAGED,       // the base's records do not hold together
    JAM_WRITE_FAILED,       // a write or sync failed and was undone
    JAM_STOPPED,            // a step of the caller (Jam_Before_Post ...) stopped it
};
extern Jam_Failure Jam_Last_Failure;

// Appends one message to the base JamFile (path without extension; the
// files are JamFile.jhr, .jdt and .jdx), with the envelope Head and the
// text of the file Head.MsgFileName in JAM's form: every line, the last one
// too, ends in CR alone (CR LF and LF become CR).  The header's subfields
// carry the kludge "CHRS: GB2312 2", the text's character set, after the
// program identifier.  Returns the new message's number (the base's
// BaseMsgNum plus the index records found, 1 for the first message of a new
// base), or -1 when nothing was written: a file missing or unreadable, a
// damaged base header, the lock not taken in time, or a write or sync that
// failed and was undone.  When it returns a number
// the message's text, header, index record and the base's counters are on
// the disk, in that order.  The message identifier is "<FromBBS> <serial>",
// the serial the clock's reading, raised above the newest serial of the
// same address among the base's last messages so that no two are alike.
// Jam_Last_Failure tells why nothing was written.
int32_t WriteJamMsg(const char *JamFile, UserMsg Head);
