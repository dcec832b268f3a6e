// The kit's configuration keywords and the settings they hold back until
// after the door information file.  The configuration file reader hands every
// keyword line here before the program's own handler sees it.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

// Called before the configuration file is read: fills the keyword tables,
// notes today's weekday for the paging hours, remembers the command line's
// forced rate and port.
void kit_config_begin(void);
// Carries out one kit keyword (keyword upper-cased, value as read).
// Returns true when the keyword is one of the kit's.
bool kit_config_keyword(const char *keyword, const char *value);
// Called when the configuration file has been read: closes the custom door
// information file and, when one was opened, makes 0 minutes into 60 and a
// port of -1 into a local call.
void kit_config_end(void);
// True while a custom door information file opened by CustomFileName is in
// force (its values stand; no standard drop file is searched).
bool kit_config_custom_file(void);
// Settles od_control.od_node: TASK, else the Node keyword, else -N, else 1.
void kit_config_settle_node(void);
// Start-up defaults (paging hours, inactivity, colours still 0, buffers).
void kit_config_defaults(void);
// Forced rate and port (LockedBPS/SerialPort, else -B/-P) for a remote call.
void kit_config_apply_line_overrides(void);
// Held-back settings: paging hours, InactivityTimeout, SysopName, SystemName,
// PageDuration, and last the change to DoorDir.
void kit_config_apply_held_back(void);
// The SysopName keyword's value, or null when none was given.
const char *kit_config_sysop_name(void);
// The SystemName keyword's value, or null when none was given.
const char *kit_config_system_name(void);
// The directory that was current before DoorDir moved the door, or null.
const char *kit_config_start_dir(void);
// The personality chosen by the Personality keyword (upper-cased name):
// "STANDARD", "REMOTEACCESS", "WILDCAT" or "PCBOARD".
const char *kit_config_personality(void);
// True when the sysop may be paged at this minute after midnight, by the
// paging hours from start to end (minutes after midnight, as
// od_pagestartmin and od_pageendmin hold them; a range past midnight when the
// start is later than the end; the end minute itself is outside).
bool kit_paging_allowed(int minute, int start, int end);
// The 16550 FIFO control value for the configured trigger level, 0 when the
// FIFO is switched off.
uint8_t kit_config_fifo_control(void);

// ---- value rules, shared by the keyword table and the custom file ----

// Number: non-digits are passed over up to the first digit, the digits from
// there form the number; no digit gives 0.  Saturates at UINT32_MAX; the
// caller stores it in its field's width.
uint32_t kit_value_number(const char *text);
// Hexadecimal number: non-hex characters passed over up to the first hex
// digit.  Returns false, leaving *result alone, when there is no hex digit.
bool kit_value_hex(const char *text, uint16_t *result);
// Yes/no word: leading blanks skipped; yes when the first character is one
// of 1 G g T t Y y.
bool kit_value_yes(const char *text);

// A time list: up to three numbers separated by one of ": . , ;".
struct TimeList {
    int count;            // numbers actually given, 0 to 3
    uint32_t number[3];   // numbers not given are 0
};
// Reads one time list from *text and moves *text to where it stopped.
TimeList kit_time_list(const char **text);

// ---- state shared among the configuration modules ----

constexpr size_t KIT_NAME_SIZE = 40;          // SysopName, SystemName: 39
constexpr size_t KIT_PATH_SIZE = 80;          // DoorDir: 79
constexpr size_t KIT_PERSONALITY_SIZE = 33;   // Personality: 32
constexpr size_t KIT_START_DIR_SIZE = PATH_MAX;

struct KitSettings {
    int weekday;                      // today, 0 Sunday, taken at begin
    bool paging_given;                // a paging-hours line for today
    int16_t page_start, page_end;     // minutes after midnight
    bool node_given;                  // Node keyword or custom Node line
    int16_t node;
    bool inactivity_given;
    int16_t inactivity;               // InactivityTimeout as a 16-bit number
    bool page_len_given;
    uint8_t page_len;                 // PageDuration
    bool sysop_given;
    char sysop_name[KIT_NAME_SIZE];
    bool system_given;
    char system_name[KIT_NAME_SIZE];
    bool door_dir_given;
    char door_dir[KIT_PATH_SIZE];     // as configured, trailing '\' rule applied
    bool start_dir_saved;
    char start_dir[KIT_START_DIR_SIZE];
    char personality[KIT_PERSONALITY_SIZE];
    uint32_t locked_bps;              // 0 or 1: no locked rate
    bool port_forced;
    int16_t forced_port;
    bool custom_opened;               // CustomFileName opened a file
};

extern KitSettings kit_settings;

// Bounded copy: at most size - 1 bytes, always NUL-terminated.
void kit_copy(char *dest, size_t size, const char *src);

// The custom door information file (custom_file.cpp).
void custom_file_open(const char *name);
void custom_file_line(const char *type);
void custom_file_close(void);

// The 49 keyword names (keywords.cpp) and the 25 custom-file line types
// (custom_file.cpp), as the kit's tables in od_control start out.
const char *const *kit_keyword_names(void);
const char *const *kit_custom_line_names(void);
// The twelve colour words of od_color_config (colour_config.cpp).
const char *const *kit_colour_words(void);

// CallerCharset and FileCharset (charset_keywords.cpp): true when keyword
// is one of them.
bool charset_keyword(const char *keyword, const char *value);

// Paging-hours keyword for the given day (paging_hours.cpp).
void paging_hours_keyword(int day, const char *value);
