// What the configuration keywords share: the rules by which a value is
// read (numbers, hexadecimal numbers, yes/no words, the bounded copy), and
// the settings they leave for the start of the call to apply (kit_settings),
// filled by the keywords and the custom file and read by kit_config.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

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
// Bounded copy: at most size - 1 bytes, always NUL-terminated.
void kit_copy(char *dest, size_t size, const char *src);

// ---- the settings the keywords leave ----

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
    bool sysop_console;               // SysopConsole Yes: standard input is the sysop's
    bool no_carrier_detect;           // NoCarrierDetect Yes: the line has no DCD
};

extern KitSettings kit_settings;

// The directory that was current before DoorDir moved the door (the
// start directory the log and the end of the call go back to), or null.
const char *kit_config_start_dir(void);
