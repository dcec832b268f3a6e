// The door kit's public interface: the control record od_control and the
// od_... operations that the door calls.  Everything the door knows about
// screens, keys, the caller's line and the board goes through this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A kit component that the program switches on by storing it in od_control.
typedef void (*OD_COMPONENT)(void);
// The program's handler for its own configuration keywords.
typedef void (*OD_CONFIG_FUNCTION)(char *keyword, char *options);

// Kinds of door information file (od_control.od_info_type).
constexpr uint8_t DROPFILE_DORINFO = 0;
constexpr uint8_t DROPFILE_EXITINFO = 1;
constexpr uint8_t DROPFILE_EXITINFO_EXT = 2;
constexpr uint8_t DROPFILE_CHAIN_TXT = 3;
constexpr uint8_t DROPFILE_SFDOORS = 4;
constexpr uint8_t DROPFILE_CALLINFO = 5;
constexpr uint8_t DROPFILE_DOOR_SYS = 6;
constexpr uint8_t DROPFILE_DOOR_SYS_SHORT = 7;
constexpr uint8_t DROPFILE_EXITINFO_902 = 8;
constexpr uint8_t DROPFILE_CUSTOM = 9;
constexpr uint8_t DROPFILE_DOOR_SYS_52 = 10;
constexpr uint8_t DROPFILE_EXITINFO_RA2 = 11;
constexpr uint8_t DROPFILE_DOOR32 = 12;          // DOOR32.SYS: nothing written back
constexpr uint8_t DROPFILE_NONE = 100;

// Indexes of od_control.od_logfile_messages.
constexpr int OD_LOG_MESSAGES = 14;
constexpr int OD_LOG_ENTERING = 11;   // "%s entering door", the call's first entry

// The control record.  The program, the command line, the configuration
// file and the door information file fill it before and during od_init;
// od_init hands each floor of the kit the settings it needs, and from then
// on the kit works from its own copies.  The end of the call reads it back
// once: the call values given back to the board.  Marked fields:
//   [during the call]  the program may change it after od_init; the kit
//                      reads it where it uses it
//   [to the program]   the kit sets it for the program during the call
//   [not read]         the configuration or the command line sets it, as
//                      boards write them, but nothing in this kit reads it
//                      (a DOS door's FOSSIL, UART, swapping, paging, file
//                      list and menu settings)
struct tODControl {
    // ---- call values (command line, door information file) ----
    char info_path[60];          // directory or full name of the drop file
    uint32_t baud;               // line rate; 0 is a local call
    int16_t port;                // serial port counted from 0 (COM1 = 0)
    char system_name[40];        // the board's name
    char sysop_name[40];
    char user_name[36];          // the caller (here: the operator)
    char user_location[26];
    char user_handle[36];        // alias
    uint16_t user_security;      // [during the call] the operator's own new level
    int16_t user_timelimit;      // minutes left: at the start, and at the end
                                 // (the call counts them on its own meanwhile)
    int16_t user_time_used;      // minutes used today
    bool user_ansi;
    bool user_avatar;
    bool user_rip;               // [not read]
    uint8_t user_screen_length;  // [not read]
    uint8_t user_attribute;      // bit 1: screen clearing allowed
    char user_reasonforchat[78]; // [not read]: this kit has no paging of the sysop
    uint8_t od_info_type;        // DROPFILE_...
    int16_t od_node;

    // ---- program ----
    char od_prog_name[40];
    const char *od_cmd_line_help;        // the program's own help text, or null
    OD_COMPONENT od_config_file;         // ODConfigInit: read the configuration file
    OD_CONFIG_FUNCTION od_config_function;
    const char *od_config_filename;      // null: "door.cfg"
    OD_COMPONENT od_mps;                 // ODMPSEnable: personalities selectable
    OD_COMPONENT od_logfile;             // ODLogEnable: keep a log file

    // ---- log file ----
    char od_logfile_name[80];
    bool od_logfile_disable;
    const char *od_logfile_messages[OD_LOG_MESSAGES];
    const char *od_day[7];
    const char *od_month[12];

    // ---- errors and the end of the call ----
    int od_error;                 // [to the program] last kit error (ERR_... below)
    uint8_t od_errorlevel[8];     // [1]: start-up failure exit code
    bool od_clear_on_exit;
    void (*od_before_exit)(void); // [not read]
    bool od_noexit;               // [not read]

    // ---- settings ----
    bool od_force_local;
    bool od_silent_mode;
    int16_t od_maxtime;           // MaximumDoorTime, minutes
    int16_t od_maxtime_deduction; // minutes withheld, given back at the end
    uint16_t od_inactivity;       // seconds
    uint8_t od_page_len;          // [not read] seconds
    bool od_page_pausing;         // [not read]
    int16_t od_pagestartmin;
    int16_t od_pageendmin;
    bool od_swapping_disable;     // [not read]
    bool od_swapping_noems;       // [not read]
    char od_swapping_path[80];    // [not read]
    int16_t od_open_handle;       // [not read]
    char od_disable_dtr[40];      // [not read]

    // ---- serial port: [not read]; the line is the system's device ----
    bool od_no_fossil;
    uint16_t od_com_address;
    uint8_t od_com_irq;
    bool od_com_no_fifo;
    uint8_t od_com_fifo_trigger;
    uint16_t od_com_rx_buf;
    uint16_t od_com_tx_buf;

    // ---- colours of the kit's own displays ----
    uint8_t od_chat_color1;
    uint8_t od_chat_color2;
    // [not read]: this kit shows no page prompt, file list or menu
    uint8_t od_continue_col;
    uint8_t od_list_title_col;
    uint8_t od_list_name_col;
    uint8_t od_list_size_col;
    uint8_t od_list_comment_col;
    uint8_t od_list_offline_col;
    uint8_t od_menu_title_col;
    uint8_t od_menu_border_col;
    uint8_t od_menu_text_col;
    uint8_t od_menu_key_col;
    uint8_t od_menu_highlight_col;
    uint8_t od_menu_highkey_col;

    // ---- sysop keys: (scan code << 8) | character, 0 switches a key off ----
    // [during the call] od_init sets the defaults; the program may switch
    // them off after it
    uint16_t key_moretime;
    uint16_t key_lesstime;

    // ---- the kit's word tables ----
    const char *od_cfg_text[49];
    const char *od_cfg_lines[25];
    const char *od_color_names[12];
};

extern tODControl od_control;

// od_control.od_error values.
constexpr int ERR_NONE = 0;
constexpr int ERR_MEMORY = 1;
constexpr int ERR_NOGRAPHICS = 2;   // cursor or colour call without ANSI/AVATAR
constexpr int ERR_PARAMETER = 3;
constexpr int ERR_FILEOPEN = 4;
constexpr int ERR_LIMIT = 5;
constexpr int ERR_NOREMOTE = 6;

// Components the program stores in od_control.
void ODConfigInit(void);
void ODMPSEnable(void);
void ODLogEnable(void);

// ---- paths ----
// DOS paths as boards write them (C:\RA\NODE1\DOOR.SYS) turned into paths
// this system can open: a leading drive letter is dropped, backslashes
// become separators, and each part (directory or file) that is not there
// as written is matched without regard to the case of its ASCII letters,
// as DOS would (c:\ra\users.bbs finds /ra/USERS.BBS; a part found in no
// case stays as written).  Writes the native form of path into out
// (capacity bytes).  Returns false, leaving out empty, when the result does
// not fit.
bool dos_path(const char *path, char *out, size_t capacity);
// The same for the stem of files that share it (a JAM base "notices" whose
// files are NOTICES.jhr, .jdt and .jdx): its last part is matched as the
// stem of the entry stem + extension, the extension as written.
bool dos_stem_path(const char *path, const char *extension, char *out, size_t capacity);
// The entries of directory dir (any kind: file, link, directory) whose
// names equal name without regard to case, at most max of them into names
// (max arrays of size bytes, each the name as on disk).  Returns how many
// there are (all of them counted, also past max), or -1 when dir cannot be
// read (errno says why).
int od_nocase_entries(const char *dir, const char *name, char *names, size_t size, int max);

// Whether this process can make and remove a file in directory dir (null
// or "": the current directory).  When not, why (capacity bytes) names the
// directory, made absolute, and the cause: "/bbs/doors/zevozivu: Permission
// denied".  A hidden file .write-check.xxxxxx is made and removed at once.
bool od_dir_writable(const char *dir, char *why, size_t capacity);

// ---- outside text ----
// Outside text (names from the user file and the drop file, typed reasons,
// lines of the board's files) made safe to show on a terminal or write into
// a notice or the log: only printable ASCII and whole GB2312 characters go
// through.  Every other byte (C0 controls, DEL, 0x80 to 0xA0 with the
// 8-bit CSI 0x9B among them, a byte that is no part of a whole GB2312
// character) becomes '?', one for one, so the text keeps its width.
constexpr char SAFE_TEXT_STAND_IN = '?';
// Bytes of the whole character that starts at text: 1 for printable ASCII,
// 2 for a GB2312 character, 0 when the byte there starts neither (or is the
// terminating NUL).
size_t safe_text_char(const char *text);
// Copies text into out (cap bytes, cap > 0) with the unsafe bytes replaced,
// cut where out ends without splitting a character; returns the length.
size_t safe_text_copy(char *out, size_t cap, const char *text);
// Replaces the unsafe bytes of text where it stands.
void safe_text_in_place(char *text);

// ---- start and end of the call ----
void od_parse_cmd_line(int argc, char *argv[]);
void od_init(void);
void od_exit(int errorlevel, bool hangup);
// Holds the kit's forced ends (carrier lost, hang-up signal, time limit,
// inactivity, the sysop's keys) around steps that must not be cut apart,
// such as posting a notice and writing the record it reports.  A forced end
// that comes due meanwhile takes effect right after the release.  Pairs nest.
void od_hold_forced_ends(void);
void od_release_forced_ends(void);
bool od_forced_ends_held(void);

// ---- output to both screens ----
void od_clr_scr(void);
void od_set_color(int foreground, int background);
void od_set_attrib(int attribute);
void od_set_cursor(int row, int col);
void od_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void od_putch(char ch);
void od_disp_str(const char *text);
void od_sleep(uint32_t milliseconds);   // plain wait; output is flushed first
// Text for the sysop's local screen only (details that name the board's
// files); the caller's line gets none of it.
void od_disp_local(const char *text);

// ---- input from both keyboards ----
constexpr int16_t EVENT_CHARACTER = 0;
constexpr int16_t EVENT_EXTENDED_KEY = 1;

// Extended key codes: the PC keyboard's scan codes.
constexpr uint8_t OD_KEY_UP = 0x48;
constexpr uint8_t OD_KEY_DOWN = 0x50;
constexpr uint8_t OD_KEY_LEFT = 0x4B;
constexpr uint8_t OD_KEY_RIGHT = 0x4D;
constexpr uint8_t OD_KEY_HOME = 0x47;
constexpr uint8_t OD_KEY_END = 0x4F;
constexpr uint8_t OD_KEY_PGUP = 0x49;
constexpr uint8_t OD_KEY_PGDN = 0x51;
constexpr uint8_t OD_KEY_INSERT = 0x52;
constexpr uint8_t OD_KEY_DELETE = 0x53;
constexpr uint8_t OD_KEY_F1 = 0x3B;      // F1..F10: 0x3B..0x44
constexpr uint8_t OD_KEY_F11 = 0x85;
constexpr uint8_t OD_KEY_F12 = 0x86;
// Alt+letter: the scan code of the letter's key (Alt+H 0x23, Alt+L 0x26, Alt+D 0x20 ...).

struct tODInputEvent {
    int16_t EventType;     // EVENT_CHARACTER or EVENT_EXTENDED_KEY
    bool bFromRemote;      // the key came from the caller's side
    char chKeyPress;       // the character, or the extended key's code
};

constexpr uint32_t OD_NO_TIMEOUT = 0xFFFFFFFFu;
constexpr uint16_t GETIN_NORMAL = 0;
constexpr uint16_t GETIN_RAWCTRL = 2;   // Ctrl-E/X/S/D stay characters

bool od_get_input(tODInputEvent *event, uint32_t timeout_ms, uint16_t flags);
char od_get_key(bool wait);
void od_clear_keybuffer(void);

// ---- line editor ----
constexpr uint16_t EDIT_FLAG_EDIT_STRING = 4;
constexpr uint16_t EDIT_FLAG_ALLOW_CANCEL = 32;
constexpr uint16_t EDIT_RETURN_ERROR = 0;
constexpr uint16_t EDIT_RETURN_CANCEL = 1;
constexpr uint16_t EDIT_RETURN_ACCEPT = 2;

uint16_t od_edit_str(char *buffer, const char *format, int row, int col,
                     uint8_t normal_colour, uint8_t highlight_colour,
                     char blank, uint16_t flags);

// ---- configuration and log ----
uint8_t od_color_config(const char *text);
// The directory in which door.cfg was looked for (in any case) when od_init
// found none and no -C named another file; null when one was read.
const char *od_config_missing_dir(void);
// Opens one of the sysop's text files for reading as GB2312: a file written
// in UTF-8 is converted (the FileCharset keyword, "auto" by default).
FILE *od_fopen_text(const char *path);
// One of the sysop's lists (NOEDIT.TXT) opened for a program that must
// fail closed: a list that is there but cannot be read in full as text is
// told apart from a list that is read, and nothing is guessed.  The file
// is read whole (up to 4 MiB) and judged by the text before its first
// Ctrl-Z (which ends a text file): UTF-16 with a byte-order mark is
// converted; otherwise FileCharset decides between GB2312 (GBK pairs
// taken) and UTF-8, and a text that reads both ways under auto is given in
// both readings.  A NUL byte, a byte that fits neither the reading, or a
// UTF-16 text that does not decode makes the list unreadable.  Nothing is
// logged or printed: the program reports what it found.
constexpr int OD_LIST_READ = 0;         // read: list (and other) hold it
constexpr int OD_LIST_UNREADABLE = 1;   // there, but not readable as text (why)
constexpr int OD_LIST_UNTRUSTED = 2;    // others may write it: not read (why: the
                                        // file, its owner and mode, what to change)
// How a list was read (tODList.reading).
constexpr int OD_TEXT_GB2312 = 0;
constexpr int OD_TEXT_UTF8 = 1;
constexpr int OD_TEXT_BOTH = 2;      // valid both ways, no byte-order mark (auto)
constexpr int OD_TEXT_UTF16LE = 3;   // UTF-16 with its byte-order mark, converted
constexpr int OD_TEXT_UTF16BE = 4;
constexpr size_t OD_LIST_WHY_SIZE = 768;
struct tODList {
    int status;               // OD_LIST_...
    int reading;              // OD_TEXT_..., when read
    FILE *list;               // read: the list in GB2312 (the file, or its converted copy)
    FILE *other;              // read both ways: the UTF-8 reading converted, else null
    char why[OD_LIST_WHY_SIZE];   // unreadable or untrusted: the cause (safe text)
};
// Opens the list at path into list; the streams are the caller's to close.
void od_open_list(const char *path, tODList *list);
// A refusal of one of the sysop's files that the program shows on its own
// screen: written to the log and, when the board keeps standard output in a
// file or pipe, printed there; the local console gets no note of it.
void od_log_refusal(const char *text);
bool od_log_write(const char *text);
// A start-up note for the sysop, after od_init: something the program
// checked at start and found wrong, but goes on without.  One line
// (ASCII), written to the log, printed on standard output when the board
// keeps it in a file or pipe, and shown on the local console alone (never
// on the caller's line) when the program first waits for a key, each note
// on a row of its own from row 23 up.
void od_startup_note(const char *text);

// ---- the board's files without a call (the sysop's own tools) ----
// Programs that share the door's configuration and files but start no
// call: no line, no screen, no drop file read, nothing written back.
// Results of od_board_read_config.
constexpr int OD_CONFIG_READ = 0;       // the configuration file was read
constexpr int OD_CONFIG_ABSENT = 1;     // no door.cfg (none named): the kit's defaults
constexpr int OD_CONFIG_UNOPENED = 2;   // the file od_config_filename names cannot be opened
constexpr int OD_CONFIG_UNTRUSTED = 3;  // found, but others may write it: not read
// Reads the configuration file as od_init does (the kit's keywords, then
// od_config_function for every keyword line; od_config_file must be set
// for it to be read), settles the node number and the kit's defaults.
int od_board_read_config(void);
// The configuration file that was read, its name as found on disk (door.cfg
// matches in any case); null when none was read.
const char *od_config_path(void);
// The directory of that file, made absolute with its links resolved, as it
// was when the file was read; null when none was read.
const char *od_config_dir(void);
// Why the configuration file found was not read (OD_CONFIG_UNTRUSTED): the
// file, its owner and mode and what to change; null otherwise.
const char *od_config_refusal(void);
// What od_init applies last: the settings held back until after the drop
// file (SysopName, SystemName ...) and the move to DoorDir.  False when
// DoorDir names a directory that cannot be entered (the process stays).
bool od_board_enter_door_dir(void);
// Opens the log as od_init does: the heading with od_prog_name, then
// "<user_name> entering door" (od_logfile_messages[OD_LOG_ENTERING]).  A
// relative LogFileName counts from the start directory, as the door opens
// it before DoorDir moves it, also when called after the move.  False when
// it cannot be opened (then od_log_failure says why: "No log: <path>:
// <cause>").
bool od_log_start(void);
const char *od_log_failure(void);
// What opening the log would meet, without opening or creating it.  1 when
// the door can log (or logging is off), 0 when not; why (cap bytes) names
// the file, made absolute, and what was found.
int od_log_check(char *why, size_t cap);

// What the door's next start would take as its drop file: looked for and
// read as od_init does, with the rule for a file an ended call left; the
// call values are put back afterwards and nothing is written back.  Looked
// for from the current directory, as the door's start does.
constexpr int OD_DROP_NONE = 0;            // none found (note: where it was looked for)
constexpr int OD_DROP_TAKEN = 1;           // found and read: the door would take it
constexpr int OD_DROP_PASSED_OVER = 2;     // found and read, but an ended call's (note)
constexpr int OD_DROP_UNREADABLE = 3;      // found, but not readable in full
constexpr int OD_DROP_NOT_LOOKED_FOR = 4;  // local mode or a custom file (note)
struct tODDropProbe {
    int found;
    char path[128];
    const char *kind;        // its kind's name, when read
    char age[32];            // how long before now it was written ("3 min"),
                             // or how far ahead of now it is dated (future)
    bool future;             // dated in the future (passed over for that)
    char user_name[36];      // the operator it names
    uint16_t security;
    int16_t minutes;         // minutes left it gives
    char note[640];
};
void od_probe_drop_file(tODDropProbe *probe);

// ---- the locale's charset (the sysop's own tools) ----
// Arguments and output of a tool are in the locale's charset (LC_ALL,
// LC_CTYPE, LANG): UTF-8 converted to and from GB2312, anything else taken
// as GB2312 and passed through.
bool od_locale_is_utf8(void);
// Text in the locale's charset (an argument) to GB2312 in out (cap bytes).
// Returns its length, or -1 when a character has no GB2312 form, the text
// is no valid UTF-8 in a UTF-8 locale, or it does not fit.
long od_text_from_locale(const char *text, char *out, size_t cap);
// GB2312 text (outside text: filtered as safe_text_copy does) to the
// locale's charset in out (cap bytes), cut where out ends without splitting
// a character.  Returns the length.
size_t od_text_to_locale(const char *text, char *out, size_t cap);
