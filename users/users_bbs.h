// The RemoteAccess 2.x user file: the 1016-byte USERSrecord, the one stream
// ufp on the file and the one working copy My_Users through which every part
// of the door sees a user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int16_t USERS_RECORD_SIZE = 1016;
constexpr int16_t USER_NAME_MAX = 35;   // characters of Name

// The user file's path as door.cfg names it (USERS_BBS_Name), filled by the
// door's keyword handler at start-up and not changed after it.
constexpr int USERS_PATH_SIZE = 80;
extern char users_full_path[USERS_PATH_SIZE];

#pragma pack(push, 1)
// Length-prefixed strings: byte 0 the length, then the characters.
typedef uint8_t MSGTOIDXrecord[36];
typedef uint8_t DateF[9];
typedef uint8_t TimeF[6];
typedef uint8_t FlagType[4];
typedef uint16_t COMBINEDrecord[200];

struct USERSrecord {
    MSGTOIDXrecord Name;
    uint8_t Location[26];
    uint8_t Organisation[51];
    uint8_t Address1[51];
    uint8_t Address2[51];
    uint8_t Address3[51];
    uint8_t Handle[36];
    uint8_t Comment[81];
    int32_t PasswordCRC;
    uint8_t DataPhone[16];
    uint8_t VoicePhone[16];
    TimeF LastTime;
    DateF LastDate;
    uint8_t Attribute;
    uint8_t Attribute2;
    FlagType Flags;
    int32_t Credit;
    int32_t Pending;
    uint16_t MsgsPosted;
    uint16_t Security;
    int32_t LastRead;
    int32_t NoCalls;
    int32_t Uploads;
    int32_t Downloads;
    int32_t UploadsK;
    int32_t DownloadsK;
    int32_t TodayK;
    int16_t Elapsed;
    uint16_t ScreenLength;
    uint8_t LastPwdChange;
    uint16_t Group;
    COMBINEDrecord CombinedInfo;
    DateF FirstDate;
    DateF BirthDate;
    DateF SubDate;
    uint8_t ScreenWidth;
    uint8_t Language;
    uint8_t DateFormat;
    uint8_t ForwardTo[36];
    uint16_t MsgArea;
    uint16_t FileArea;
    uint8_t DefaultProtocol;
    uint16_t FileGroup;
    uint8_t LastDOBCheck;
    uint8_t Sex;
    int32_t XIrecord;
    uint16_t MsgGroup;
    uint8_t Attribute3;
    uint8_t Password[16];
    uint8_t FreeSpace[31];
};
#pragma pack(pop)

// The working copy; after a read for display, search or selection its Name
// is a NUL-terminated string.
extern USERSrecord My_Users;
// The user file, opened "r+b" at start-up and never closed by the door.
extern FILE *ufp;

// Opens ufp with mode "r+b" on path and gives it a large buffer for the
// sequential search.  Returns 1 when the file is open, 0 when it is not.
int Open_User_File(const char *path);
// Makes sure that ufp is the file now at the path it was opened on: when the
// board replaced the file with a new copy, the new one is opened in its
// place.  Returns 1 when ufp is the file at the path, 0 when no regular file
// is there or it cannot be opened (ufp then stays as it was).
int Reattach_User_File(void);
// Byte position of record index (index x 1016), or -1 when the index is
// negative or the position does not fit 32 bits.
int32_t User_Record_Pos(int32_t index);

// The name of a record as stored (record: its 1016 bytes): the bytes, and
// in *length their number as the name conversion and a C string see them
// (the length byte, counted as 35 when above, cut at the first zero).
const uint8_t *Stored_Name(const uint8_t *record, size_t *length);
// Turns My_Users.Name from its stored length-prefixed form into a
// NUL-terminated string in place.  A length byte above 35 counts as 35.
void Convert_User_Name(void);
// Positions ufp at byte position pos.  Returns 1 when done.
int Seek_User_File(int32_t pos);
// 1 when the file, as it is now on disk, holds a whole record at pos.  The
// stream's buffer may still hold records that a shortening of the file has
// removed; this asks the file itself.
int User_File_Holds(int32_t pos);
// Number of whole records in the file as it is now on disk (a trailing
// fragment is no record), counting only records that a 32-bit byte position
// reaches; 0 when the file cannot be measured.
int32_t User_File_Records(void);
// Positions ufp at byte position pos and reads one record into My_Users
// (no name conversion).  Returns 1 when a whole record was read, 0 when the
// read met the end of the file.
int Read_User_At(int32_t pos);
// 1 when ufp is the live user file (reopened if the board replaced it) and
// the record at pos is whole and holds name (compared with the converted
// name, byte for byte).  My_Users then holds it with its name converted.
int User_Record_Holds(int32_t pos, const char *name);
// Reads the stored record at pos again, sets its Security to level and
// writes it back in place, straight to the file, and syncs it to the disk.
// Only the two bytes of Security differ from the record as stored.  Returns
// 1 when the record is on the disk; 0 when pos holds no whole record
// (nothing is written then) or the write or the sync failed.
int Write_User_Level(int32_t pos, uint16_t level);
// Brings the user file as it is onto the disk (a record an earlier write
// left unsynced).  1 when done.
int Sync_User_File(void);
// Brings what was written to the user file onto the disk; 0 when done, as
// fsync.  Tests and benchmarks replace it.
typedef int (*User_File_Sync_Function)(int fd);
extern User_File_Sync_Function User_File_Sync;
// Reads the next record from where ufp stands into My_Users and converts the
// name.  Returns 1 for a whole record, 0 at the end of the file.
int Read_Next_User(void);
// Reads up to length bytes of the file as it is now on disk at byte
// position pos into buffer, past the stream and its buffer (what was
// written through ufp is in the file first).  Returns the bytes read, fewer
// only at the end of the file, or -1 on an error.
long Read_User_Bytes(int32_t pos, void *buffer, size_t length);
// Reads up to count records from byte position pos into records with one
// read of the bytes they take (names as stored).  Returns the number of
// whole records read: fewer at the end of the file (a trailing fragment is
// no record), 0 also when the file cannot be read there.
int16_t Read_User_Records(int32_t pos, USERSrecord *records, int16_t count);
