// Kit-internal side of the door information files: the lines and the
// EXITINFO.BBS record kept for the write-back at the end of the call, the
// search for the file, and one reader per kind.  Only the kit uses this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <sys/types.h>

// ---- which file was read ----

// The file a drop file was read from, as the descriptor that read it saw
// it: the write-back goes only into that file.
struct DropIdentity {
    bool known;
    dev_t device;
    ino_t inode;
    time_t written;   // last-written time
};

// Opens path for reading: a regular file only, and without waiting (a FIFO
// in its place is neither waited on nor read).  *id gets the identity of
// the file opened.  Null when it cannot be opened or is no regular file.
FILE *drop_open_read(const char *path, DropIdentity *id);
// Opens path for the write-back when it is still the file read (id): the
// name is not followed when it is a symbolic link, nothing waits, and the
// file opened must be a regular file of the same device and inode.  The
// descriptor (write only), or -1 with *why saying what the name is now.
int drop_open_write_back(const char *path, const DropIdentity &id, const char **why);
// The identity of the call's drop file, by od_info_type: the EXITINFO.BBS
// record's, or that of the text file whose lines were read last.
const DropIdentity &drop_identity_read(void);

// ---- what is kept for the write-back ----

constexpr int DROP_LINES_MAX = 52;          // longest kind: DOOR.SYS
constexpr size_t DROP_FILE_CAP = 65536;     // bytes of a text file kept
constexpr size_t DROP_PATH_CAP = 128;       // CallStart path and dir
constexpr size_t EXITINFO_MIN = 452;
constexpr size_t EXITINFO_BASE = 476;
constexpr size_t EXITINFO_EXT = 1493;       // base and its 1017-byte extension
constexpr size_t EXITINFO_902 = 902;
constexpr size_t EXITINFO_RA2 = 2363;

// The text file as read, byte for byte, and where its numbered lines stand
// in it.  The write-back replaces the lines the call changes and keeps every
// other byte: long lines, line ends, lines past the last numbered one, and
// DOOR.SYS's conference continuation lines, which are left out of the
// numbering (line[n - 1] is line n of the numbering that the values use).
struct DropLine {
    size_t start;     // offset in raw
    size_t length;    // bytes, the line end (LF, CR LF) not included
    size_t text_start;   // offset of its GB2312 text in text
};
struct DropText {
    DropIdentity identity;             // the file the lines were read from
    int count;                         // numbered lines, at most DROP_LINES_MAX
    DropLine line[DROP_LINES_MAX];
    bool whole;                        // the whole file is in raw
    size_t raw_length;
    char raw[DROP_FILE_CAP];
    // The numbered lines as C strings, in GB2312.
    char text[DROP_FILE_CAP + 1];
};
extern DropText drop_text;

// The EXITINFO.BBS record in the form it was read.
struct ExitInfoRecord {
    DropIdentity identity;
    size_t length;
    unsigned char data[EXITINFO_RA2];
};
extern ExitInfoRecord exitinfo_record;

// ---- the search table ----

constexpr int SEARCH_NAMES = 12;
// Positions of the search table.
constexpr int POS_EXITINFO = 0;
constexpr int POS_NODE_DORINFO = 1;
constexpr int POS_DORINFO1 = 2;
constexpr int POS_CHAIN = 3;
constexpr int POS_SFDOORS = 4;
constexpr int POS_DOOR_SYS = 5;
constexpr int POS_CALLINFO = 6;
constexpr int POS_SFMAIN = 7;
constexpr int POS_SFSYSOP = 10;
// DOOR32.SYS is tried first within a directory (see dropfile_search.cpp).
constexpr int POS_DOOR32 = 11;

// The node's DORINFO name ("DORINFO3.DEF", "DORINFOC.DEF", "DORINFO1.DEF").
void dropfile_node_name(int node, char out[13]);
// The search table's name at a position for this node.
const char *dropfile_search_name(int position, int node, char node_name[13]);
// The search table position that a file's name gives (the DORINFO rule
// first), or -1 when the name ends with none of them.
int dropfile_position_of(const char *path, int node);

// Locates the door information file: info_path naming a file, else the
// search over info_path, ".", RA, QUICK, PCB and BBS.  Fills path, dir
// (capacity DROP_PATH_CAP each) and the search table position found, and
// line_path (the same capacity) with a DOOR32.SYS of the same call that
// gives the caller's line beside another file, or "".  *named: info_path
// named the file itself, so it was not found by the search.
bool dropfile_locate(char *path, char *dir, int *position, char *line_path, bool *named);
// Writes into detail (STARTUP_DETAIL_SIZE bytes) which names the search
// looks for and in which directories, for the start-up failure report.
void dropfile_describe_search(char *detail);

// ---- reading ----

// Reads a text file into drop_text and numbers its lines, at most
// DROP_LINES_MAX.  A DOS end-of-file mark (Ctrl-Z) ends the lines; the bytes
// behind it are kept.  door_sys: leave out the conference continuation lines
// after line 23.  Returns false when the file cannot be opened.
bool drop_load_lines(const char *path, bool door_sys);
// Line n (from 1) of drop_text, whole, as a C string; "" beyond the end.
const char *drop_line(int n);
// A decimal number from the start of text: leading blanks and a sign
// allowed, 0 without digits; its magnitude saturates (number_text.h), and
// callers clamp it to their field.
int64_t drop_number(const char *text);
// Copies at most width bytes of src into dst (which holds width + 1).
void drop_copy(char *dst, const char *src, size_t width);
// As drop_copy, then brought to name case.
void drop_copy_name(char *dst, const char *src, size_t width);
// "COMn..." at the start of text: n, or -1 when text does not start so.
int drop_com_number(const char *text);

// True when line 1 of a DOOR.SYS (its bytes as the file holds them) opens
// the full form: "COM", a character, a colon.
bool drop_door_sys_full_form(const char *first, size_t length);

// One reader per kind.  Each fills the call values in od_control and sets
// od_info_type; returns false when the file cannot be read in full (it then
// counts as no file found).
bool dropfile_read_dorinfo(const char *path);
bool dropfile_read_exitinfo(const char *path, const char *dir);
bool dropfile_read_chain(const char *path);
bool dropfile_read_sfdoors(const char *path);
bool dropfile_read_door_sys(const char *path);
bool dropfile_read_callinfo(const char *path);
// DOOR32.SYS; also hands the line a descriptor the board left open.
bool dropfile_read_door32(const char *path);
// DOOR32.SYS beside the call's own drop file: its comm type and handle, read
// before that file (both use drop_text); false when it is not a whole
// DOOR32.SYS.  Then, once the drop file is read, dropfile_door32_use_line
// makes them the caller's line over what the drop file said.
bool dropfile_door32_line(const char *path, long *type, long *handle);
void dropfile_door32_use_line(long type, long handle);
// Writes to the log what reading DOOR32.SYS had to say (a fallback to the
// DOOR_SERIAL line); run once the log is open.
void dropfile_door32_log_note(void);

// Reads the file at a search table position with its reader.
bool dropfile_read(int position, const char *path, const char *dir);

// ---- writing back at the end of the call ----

// Gives the board the caller's record back in the file that was read, by
// od_info_type: EXITINFO.BBS updated in place, the text kinds recreated with
// the interpreted lines replaced.  call_minutes is the call's length in whole
// minutes.  Kinds without a record (DORINFO, CALLINFO, custom, none) get
// nothing.  Only the file read at the start is written: a name that is
// something else now (a link, a FIFO, another file), or a file that cannot
// be written as it stands, is left as it is, and the log says why, naming
// the file (dropfile_write_back_failure keeps the line for the console).
void dropfile_write_back(int call_minutes);
// Why the last write-back wrote nothing ("Drop file <path> not written
// back: <why>"), or null when it wrote or had nothing to write.
const char *dropfile_write_back_failure(void);
// EXITINFO.BBS at path: the record as read, with the call values put in,
// written in one write at offset 0 without truncation.  False, with *why,
// when nothing was written.
bool dropfile_write_exitinfo(const char *path, int call_minutes, const char **why);
// The text kinds (CHAIN.TXT, SFDOORS.DAT form, DOOR.SYS) at path, recreated
// from the lines as read.  False, with *why, when the file was not replaced.
bool dropfile_write_text(const char *path, const char **why);
// Replaces the file at path, when it is still the file read (id), by data
// through a temporary file beside it and a rename, keeping its permission
// bits and, where the door may, its owner and group, so that a crash
// leaves either the old file or the new one.  A file that cannot be opened
// for writing as it stands (made read-only) is left alone.  False, with
// *why, when nothing was written.
bool dropfile_replace_file(const char *path, const DropIdentity &id, const char *data, size_t length,
                           const char **why);
