// The subfields of a JAM message header as the door reads and writes them:
// their types, this door's program identifier, a header read with its
// subfields (every length checked against the file), one subfield looked
// up, the base's last index records read at once, the serial of a message
// identifier and of a new one, and the digest of a header's lasting bytes.
#pragma once

#include "notice/jam.h"

#include <cstddef>
#include <cstdint>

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

// The program identifier every notice of this door carries ("VARNO1.1 ",
// the last byte a space).
extern const char Jam_Program_Id[];
constexpr size_t JAM_PROGRAM_ID_LENGTH = 9;

// How many of the base's last index records the serial and the check of
// the texts look at (in one walk), so a post costs the same however large
// the base grows.
constexpr int64_t JAM_SERIAL_LOOKBACK = 256;

// Reads the header at byte pos of an open .jhr file of jhr_length bytes and
// the first JAM_SUBFIELDS_SIZE bytes of its subfields into subfields
// (*length gets their count).  1 when a whole header signed "JAM" is there
// and its subfields, as far as read, lie within the file.
int Jam_Read_Header(int jhr_fd, int64_t jhr_length, int64_t pos, JAMHDRrecord *header,
                    uint8_t *subfields, size_t *length);
// The data of the first subfield of type among length bytes of subfields:
// *data and *data_length, and 1; 0 when there is none or the subfields do
// not hold together before it.
int Jam_Subfield(const uint8_t *subfields, size_t length, int32_t type, const uint8_t **data,
                 size_t *data_length);

// The last JAM_SERIAL_LOOKBACK (or fewer) of the records index records of
// base into entries, oldest first, in one read: their count, 0 when the
// index cannot be read.
size_t Jam_Recent_Index(const JamBase *base, int64_t records, JDXStru *entries);

// Where the serials of new message identifiers come from: 32 bits from the
// system's random source.  Tests replace it.
typedef uint32_t (*Jam_Serial_Source_Function)(void);
extern Jam_Serial_Source_Function Jam_Serial_Source;
uint32_t Jam_Random_Serial(void);

// The serial of the MSGID among length bytes of subfields when it is
// "<address> <hex>" of this address, or -1.
int64_t Jam_Subfields_Serial(const uint8_t *subfields, size_t length, const char *address, size_t addr_len);
// The serial for a new message identifier: drawn from Jam_Serial_Source
// into 10000000 to ffffffff (always eight hexadecimal digits), and drawn
// again while it is among the count serials seen (those of the same
// address among the base's last JAM_SERIAL_LOOKBACK messages).  An
// identifier made of the time alone is the same for two nodes posting in
// one second; a drawn one names one change only, so that a change cut off
// before its post can tell its own notice from any other node's
// (jam_own.h).
uint32_t Jam_New_Serial(const uint32_t *seen, size_t count);

// The digest (crc32.h) of what no reader changes of a header with its
// length bytes of subfields: the header but for its read count, its reply
// links and their checksums, its dates of receipt and processing, its
// attributes and its cost (a reader marks a message read, received or
// deleted in place), then the subfields.
uint32_t Jam_Header_Digest(const JAMHDRrecord &header, const uint8_t *subfields, size_t length);
