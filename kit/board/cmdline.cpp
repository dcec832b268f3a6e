// The command-line parser: od_parse_cmd_line turns the options the board
// puts on the door's command line into od_control fields and the two marks
// (rate and port given) that the start of the call looks at.  Owns
// cmdline_state and the buffer that holds the -C file name.
#include "kit/board/cmdline.h"
#include "kit/board/kit_config.h"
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
    OPT_CHARSET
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
    fputs(od_control.od_cmd_line_help ? od_control.od_cmd_line_help : help_list,
          stdout);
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

/* Port value: "COMn" counts from 1, anything else from 0.  A number from
 * 32768 to 65534 is a TCP port (DOOR_SERIAL=tcp:HOST:%d) and is kept as the
 * bits of the 16-bit field, which the line reads back unsigned; everything
 * else is clamped to the field (65535 would read as -1, a local call). */
static int16_t port_value(const char *text)
{
    const bool com = strncasecmp(text, "COM", 3) == 0;
    const int64_t number = com ? number_decimal(text + 3) - 1 : number_decimal(text);
    if (number > INT16_MAX && number < UINT16_MAX) return static_cast<int16_t>(static_cast<uint16_t>(number));
    return clamp_to<int16_t>(number);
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
        if (takes_value) {
            if (i + 1 >= argc) missing_parameter(typed);
            value = argv[++i];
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
            od_control.baud = clamp_to<uint32_t>(number_decimal(value));
            cmdline_state.rate_given = true;
            break;
        case OPT_PORT:
            od_control.port = port_value(value);
            cmdline_state.port_given = true;
            break;
        case OPT_NODE:
            cmdline_state.node = clamp_to<int16_t>(number_decimal(value));
            od_control.od_node = cmdline_state.node;
            break;
        case OPT_HELP:
            print_help();
        case OPT_MAXTIME:
            od_control.od_maxtime = clamp_to<int16_t>(number_decimal(value));
            break;
        case OPT_ADDRESS:
            od_control.od_com_address = clamp_to<uint16_t>(number_hexadecimal(value));
            break;
        case OPT_IRQ:
            od_control.od_com_irq = clamp_to<uint8_t>(number_decimal(value));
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
            od_control.user_timelimit = clamp_to<int16_t>(number_decimal(value));
            break;
        case OPT_SECURITY:
            od_control.user_security = clamp_to<uint16_t>(number_decimal(value));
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
            od_control.od_open_handle = clamp_to<int16_t>(number_decimal(value));
            break;
        case OPT_SILENT:
            od_control.od_silent_mode = true;
            break;
        case OPT_CHARSET:
            caller_charset_option(value);
            break;
        }
    }
}
