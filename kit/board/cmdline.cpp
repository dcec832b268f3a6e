// The command-line parser: od_parse_cmd_line turns the options the board
// puts on the door's command line into od_control fields and the two marks
// (rate and port given) that the start of the call looks at.  Owns
// cmdline_state and the buffer that holds the -C file name.
#include "kit/board/cmdline.h"
#include "kit/board/kit_values.h"
#include "kit/board/number_text.h"
#include "kit/screen/caller_charset.h"
#include "kit/odkit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

CmdLineState cmdline_state;

// Capacities of the fields the options fill, terminating NUL included.
constexpr size_t CONFIG_NAME_SIZE = 80;
constexpr size_t INFO_PATH_SIZE = sizeof od_control.info_path;
constexpr size_t USER_NAME_SIZE = sizeof od_control.user_name;
constexpr size_t LOCATION_SIZE = sizeof od_control.user_location;
constexpr size_t SYSTEM_NAME_SIZE = sizeof od_control.system_name;

static char config_name[CONFIG_NAME_SIZE];

enum Option {
    OPT_NONE, OPT_CONFIG, OPT_LOCAL, OPT_BPS, OPT_PORT, OPT_NODE, OPT_HELP,
    OPT_PERSONALITY, OPT_MAXTIME, OPT_ADDRESS, OPT_IRQ, OPT_NOFOSSIL,
    OPT_NOFIFO, OPT_DROPFILE, OPT_USERNAME, OPT_TIMELEFT, OPT_SECURITY,
    OPT_LOCATION, OPT_GRAPHICS, OPT_BBSNAME, OPT_HANDLE, OPT_SILENT,
    OPT_CHARSET, OPT_SYSOPCONSOLE
};

struct OptionName {
    const char *name;
    Option option;
};

// Compared in this order, each as a whole name without regard to case.
static const OptionName option_names[] = {
    {"C", OPT_CONFIG}, {"CONFIG", OPT_CONFIG}, {"CONFIGFILE", OPT_CONFIG},
    {"CFGFILE", OPT_CONFIG}, {"CFG", OPT_CONFIG},
    {"L", OPT_LOCAL}, {"LOCAL", OPT_LOCAL},
    {"B", OPT_BPS}, {"BPS", OPT_BPS}, {"BAUD", OPT_BPS},
    {"P", OPT_PORT}, {"PORT", OPT_PORT},
    {"N", OPT_NODE}, {"NODE", OPT_NODE},
    {"?", OPT_HELP}, {"H", OPT_HELP}, {"HELP", OPT_HELP},
    {"PERSONALITY", OPT_PERSONALITY},
    {"MAXTIME", OPT_MAXTIME},
    {"ADDRESS", OPT_ADDRESS},
    {"IRQ", OPT_IRQ},
    {"NOFOSSIL", OPT_NOFOSSIL},
    {"NOFIFO", OPT_NOFIFO},
    {"DROPFILE", OPT_DROPFILE}, {"D", OPT_DROPFILE},
    {"USERNAME", OPT_USERNAME},
    {"TIMELEFT", OPT_TIMELEFT},
    {"SECURITY", OPT_SECURITY},
    {"LOCATION", OPT_LOCATION},
    {"GRAPHICS", OPT_GRAPHICS}, {"G", OPT_GRAPHICS},
    {"BBSNAME", OPT_BBSNAME},
    {"HANDLE", OPT_HANDLE},
    {"SILENT", OPT_SILENT},
    {"CHARSET", OPT_CHARSET},
    {"SYSOPCONSOLE", OPT_SYSOPCONSOLE},
};

static const char help_heading[] = "AVALIABLE COMMAND LINE OPTIONS ";

static const char help_list[] =
    "(Some can be overriden by config/drop file)\n"
    " -C or -CONFIG    - Specfies configuration filename.\n"
    " -L or -LOCAL     - Causes door to operate in local mode, without requiring a\n"
    "                    door information (drop) file.\n"
    " -D or -DROPFILE  - Door information file directory and/or filename.\n"
    " -N x or -NODE x  - Sets the node number to use.\n"
    " -B x or -BPS x   - Sets the serial port <---> modem bps (baud) rate to use.\n"
    " -P x or -PORT x  - Sets serial port to use. For COM1: use -P 0 or -P COM1, for\n"
    "                    COM2: use -P 1 or -P COM2, etc.\n"
    " -ADDRESS x       - Sets serial port address in HEXIDECIMAL (if no FOSSIL).\n"
    " -IRQ x           - Sets the serial port IRQ line (if FOSSIL is not used).\n"
    " -NOFOSSIL        - Disables use of FOSSIL driver, even if available.\n"
    " -NOFIFO          - Disables use of 16550 FIFO buffers (only if no FOSSIL).\n"
    " -MAXTIME x       - Sets the maximum number of minutes that any user will be\n"
    "                    permitted to access the door, regardless of time left.\n"
    " -SILENT          - Operate in silent mode, with no local display.\n"
    " -G or -GRAPHICS  - Unless followed by 0 or N, turns on ANSI display mode.\n"
    " -BBSNAME x       - Name of BBS.\n"
    " -USERNAME x      - Name of user who is currently online.\n"
    " -TIMELEFT x      - User's time remaining online.\n"
    " -SECURITY x      - User's security level.\n"
    " -LOCATION x      - Location from which user is calling.\n"
    " -?, -H or -HELP  - Displays command-line help and exits.\n";

// After the standard list: the options this kit adds to it.
static const char help_added[] =
    " -CHARSET x       - The caller's character set: GB2312 (the default) or UTF-8.\n"
    " -SYSOPCONSOLE    - The terminal on standard input is the sysop's own: the\n"
    "                    local screen and the sysop's keys are there.\n";

/* Which option an argument names, or OPT_NONE when it is not an option or
 * its name is not in the table. */
static Option classify(const char *arg)
{
    if (!arg || (arg[0] != '-' && arg[0] != '/')) return OPT_NONE;
    for (const OptionName &entry : option_names)
        if (strcasecmp(arg + 1, entry.name) == 0) return entry.option;
    return OPT_NONE;
}

/* Appends text to dest (size bytes), cutting what does not fit. */
static void append_text(char *dest, size_t size, const char *text)
{
    size_t used = strnlen(dest, size - 1);
    kit_copy(dest + used, size - used, text);
}

[[noreturn]] static void missing_parameter(const char *typed)
{
    printf("Missing parameter for option: %s\n", typed);
    fflush(stdout);
    exit(1);
}

[[noreturn]] static void print_help(void)
{
    fputs(help_heading, stdout);
    if (od_control.od_cmd_line_help) {
        fputs(od_control.od_cmd_line_help, stdout);
    } else {
        fputs(help_list, stdout);
        fputs(help_added, stdout);
    }
    fflush(stdout);
    exit(1);
}

/* -CHARSET: the caller's character set; it wins over the CallerCharset
 * keyword.  A name the kit does not know ends the program, like a missing
 * value, rather than running the call in the wrong charset. */
static void caller_charset_option(const char *name)
{
    TerminalCharset charset;
    if (!caller_charset_parse(name, &charset)) {
        printf("Unknown character set for -CHARSET: %s (GB2312 or UTF-8)\n", name);
        fflush(stdout);
        exit(1);
    }
    caller_charset_set(charset, true);
}

/* Port value, checked by option_number: "COMn" counts from 1, anything
 * else from 0.  A number from 32768 to 65534 is a TCP port
 * (DOOR_SERIAL=tcp:HOST:%d) and is kept as the bits of the 16-bit field,
 * which the line reads back unsigned (65535 would read as -1, a local
 * call, and is refused). */
static int16_t port_value(int64_t number)
{
    if (number > INT16_MAX) return static_cast<int16_t>(static_cast<uint16_t>(number));
    return static_cast<int16_t>(number);
}

/* The range of each numeric option's value: its field's, or what the value
 * stands for (a port, a descriptor, minutes) where that is narrower. */
struct NumberRange {
    Option option;
    int64_t low, high;
    bool hexadecimal;
    const char *shown;   // the range as the refusal names it
};

static const NumberRange number_ranges[] = {
    {OPT_BPS, 0, UINT32_MAX, false, "a number from 0 to 4294967295"},
    {OPT_PORT, 0, 65534, false, "a number from 0 to 65534, or COM1 to COM65535"},
    {OPT_NODE, 0, INT16_MAX, false, "a number from 0 to 32767"},
    {OPT_MAXTIME, 0, INT16_MAX, false, "a number of minutes from 0 to 32767"},
    {OPT_ADDRESS, 0, UINT16_MAX, true, "a hexadecimal number from 0 to FFFF"},
    {OPT_IRQ, 0, UINT8_MAX, false, "a number from 0 to 255"},
    {OPT_TIMELEFT, 0, INT16_MAX, false, "a number of minutes from 0 to 32767"},
    {OPT_SECURITY, 0, UINT16_MAX, false, "a number from 0 to 65535"},
    {OPT_HANDLE, 0, INT16_MAX, false, "a descriptor number from 0 to 32767"},
};

static const NumberRange *range_of(Option option)
{
    for (const NumberRange &range : number_ranges)
        if (range.option == option) return &range;
    return nullptr;
}

/* The number that text holds as a whole: decimal digits, or hexadecimal
 * ones with an optional 0x; -1 when text holds anything else.  Past every
 * option's range the value is held at a bound, so that it cannot overflow
 * and still reads as too large. */
static int64_t whole_number(const char *text, bool hexadecimal)
{
    constexpr int64_t BOUND = int64_t{1} << 40;
    const int base = hexadecimal ? 16 : 10;
    if (hexadecimal && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    if (!*text) return -1;
    int64_t number = 0;
    for (; *text; text++) {
        const char c = *text;
        int digit = c >= '0' && c <= '9' ? c - '0' : -1;
        if (hexadecimal && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hexadecimal && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return -1;
        number = number >= BOUND ? BOUND : number * base + digit;
    }
    return number;
}

/* The value of a numeric option as a number in its range, or -1 when it is
 * none (a word, a sign, a fraction, a number out of range, or the next
 * option: a value that is missing must not swallow the option behind it). */
static int64_t option_number(Option option, const char *value)
{
    const NumberRange *range = range_of(option);
    if (!range || classify(value) != OPT_NONE) return -1;
    int64_t number;
    if (option == OPT_PORT && strncasecmp(value, "COM", 3) == 0) {
        number = whole_number(value + 3, false);
        if (number < 1 || number > UINT16_MAX) return -1;
        number -= 1;
    } else {
        number = whole_number(value, range->hexadecimal);
    }
    return number >= range->low && number <= range->high ? number : -1;
}

bool cmdline_value_fits(const char *option, const char *value)
{
    const Option named = classify(option);
    return !range_of(named) || option_number(named, value) >= 0;
}

[[noreturn]] static void bad_value(Option option, const char *typed, const char *value)
{
    printf("Bad value for option %s: %s (%s)\n", typed, value, range_of(option)->shown);
    fflush(stdout);
    exit(1);
}

/* Collects the words behind argv[*index] into dest: every following argument
 * up to the next recognised option, joined with one blank, cut to the field.
 * Leaves *index on the last word taken. */
static void collect_words(int argc, char *argv[], int *index, char *dest,
                          size_t size)
{
    if (*index + 1 >= argc) missing_parameter(argv[*index]);
    dest[0] = '\0';
    bool first = true;
    while (*index + 1 < argc && classify(argv[*index + 1]) == OPT_NONE) {
        ++*index;
        if (!first) append_text(dest, size, " ");
        append_text(dest, size, argv[*index]);
        first = false;
    }
}

/* -G: on unless the next argument reads as 0 by the decimal conversion (0,
 * N, a word, another option), which then is taken as its value.  A non-zero
 * number is left in place as an ordinary argument. */
static void graphics(int argc, char *argv[], int *index)
{
    if (*index + 1 >= argc) {
        od_control.user_ansi = true;
        return;
    }
    if (number_decimal(argv[*index + 1]) != 0) {
        od_control.user_ansi = true;
        return;
    }
    od_control.user_ansi = false;
    ++*index;
}

void od_parse_cmd_line(int argc, char *argv[])
{
    if (!argv) {
        od_control.od_error = ERR_PARAMETER;
        return;
    }
    od_control.user_ansi = true;
    od_control.user_timelimit = 60;
    cmdline_state.parsed = true;
    // The list ends at argc or at its first null entry, whichever comes first.
    for (int n = 1; n < argc; n++)
        if (!argv[n]) { argc = n; break; }

    for (int i = 1; i < argc; i++) {
        Option option = classify(argv[i]);
        const char *typed = argv[i];
        bool takes_value = option == OPT_CONFIG || option == OPT_BPS ||
            option == OPT_PORT || option == OPT_NODE || option == OPT_MAXTIME ||
            option == OPT_ADDRESS || option == OPT_IRQ || option == OPT_DROPFILE ||
            option == OPT_TIMELEFT || option == OPT_SECURITY || option == OPT_HANDLE ||
            option == OPT_CHARSET;
        const char *value = nullptr;
        int64_t number = 0;
        if (takes_value) {
            if (i + 1 >= argc) missing_parameter(typed);
            value = argv[++i];
            if (range_of(option) && (number = option_number(option, value)) < 0)
                bad_value(option, typed, value);
        }

        switch (option) {
        case OPT_NONE:
        case OPT_PERSONALITY:
            break;
        case OPT_CONFIG:
            kit_copy(config_name, sizeof config_name, value);
            od_control.od_config_filename = config_name;
            break;
        case OPT_LOCAL:
            od_control.od_force_local = true;
            break;
        case OPT_BPS:
            od_control.baud = static_cast<uint32_t>(number);
            cmdline_state.rate_given = true;
            break;
        case OPT_PORT:
            od_control.port = port_value(number);
            cmdline_state.port_given = true;
            break;
        case OPT_NODE:
            cmdline_state.node = static_cast<int16_t>(number);
            od_control.od_node = cmdline_state.node;
            break;
        case OPT_HELP:
            print_help();
        case OPT_MAXTIME:
            od_control.od_maxtime = static_cast<int16_t>(number);
            break;
        case OPT_ADDRESS:
            od_control.od_com_address = static_cast<uint16_t>(number);
            break;
        case OPT_IRQ:
            od_control.od_com_irq = static_cast<uint8_t>(number);
            break;
        case OPT_NOFOSSIL:
            od_control.od_no_fossil = true;
            break;
        case OPT_NOFIFO:
            od_control.od_com_no_fifo = true;
            break;
        case OPT_DROPFILE:
            kit_copy(od_control.info_path, INFO_PATH_SIZE, value);
            break;
        case OPT_USERNAME:
            collect_words(argc, argv, &i, od_control.user_name, USER_NAME_SIZE);
            break;
        case OPT_TIMELEFT:
            od_control.user_timelimit = static_cast<int16_t>(number);
            break;
        case OPT_SECURITY:
            od_control.user_security = static_cast<uint16_t>(number);
            break;
        case OPT_LOCATION:
            collect_words(argc, argv, &i, od_control.user_location, LOCATION_SIZE);
            break;
        case OPT_GRAPHICS:
            graphics(argc, argv, &i);
            break;
        case OPT_BBSNAME:
            collect_words(argc, argv, &i, od_control.system_name, SYSTEM_NAME_SIZE);
            break;
        case OPT_HANDLE:
            od_control.od_open_handle = static_cast<int16_t>(number);
            break;
        case OPT_SILENT:
            od_control.od_silent_mode = true;
            break;
        case OPT_CHARSET:
            caller_charset_option(value);
            break;
        case OPT_SYSOPCONSOLE:
            cmdline_state.sysop_console = true;
            break;
        }
    }
}
