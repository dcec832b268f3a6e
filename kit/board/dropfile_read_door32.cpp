// DOOR32.SYS, the 11-line file of boards that hand a native door its
// caller's connection: comm type (0 local, 1 serial, 2 telnet), the
// descriptor or port, the rate, the board's name, the user's record
// number, real name, alias, security, minutes left, emulation and node.
// A descriptor that the board left open becomes the line; one that is not
// open (or not a socket for telnet; for serial neither a terminal nor a
// COM port number) falls back to the line DOOR_SERIAL names, or start-up
// fails naming it.  Nothing is written back.  Beside another drop file of
// the same call it gives the line alone.
#include "kit/board/dropfile_read_door32.h"
#include "kit/board/dropfile_text.h"

#include "kit/board/number_text.h"
#include "kit/board/startup_report.h"
#include "kit/line/line.h"
#include "kit/line/safe_text.h"
#include "kit/odkit.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr int DOOR32_LINES = 11;
constexpr int L_TYPE = 1, L_HANDLE = 2, L_RATE = 3, L_NAME = 6, L_ALIAS = 7, L_SECURITY = 8;
constexpr int L_MINUTES = 9, L_EMULATION = 10, L_NODE = 11;
constexpr long COMM_LOCAL = 0, COMM_SERIAL = 1, COMM_TELNET = 2;
constexpr long EMU_ASCII = 0, EMU_AVATAR = 2;
// COM port numbers a serial handle may give: COM1 is port 0.
constexpr long COM_FIRST = 1, COM_LAST = INT16_MAX;
constexpr size_t NAME_WIDTH = 35;
// A line needs a rate to count as remote; a socket has none of its own.
constexpr uint32_t RATE_WITHOUT_ONE = 38400;
constexpr size_t NOTE_CAP = 160;
constexpr size_t HANDLE_SHOWN_CAP = 24;

static char log_note[NOTE_CAP];
static char handle_text[HANDLE_SHOWN_CAP];   // line 2 as the file writes it

static bool descriptor_open(long fd)
{
    return fd >= 0 && fd <= INT32_MAX && fcntl(static_cast<int>(fd), F_GETFD) != -1;
}

static bool is_socket(long fd)
{
    struct stat st;
    return descriptor_open(fd) && fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode);
}

static void set_remote_rate(long rate)
{
    od_control.baud = rate > 0 && rate <= UINT32_MAX ? static_cast<uint32_t>(rate) : RATE_WITHOUT_ONE;
}

// A handle that gives no line: the DOOR_SERIAL line is used instead and the
// log says so, or, without DOOR_SERIAL, start-up fails naming the handle.
// kind names the handle in the message, note_kind in the log; what says
// what it is not.  The handle is named as the file writes it (a number too
// large for a descriptor or port must not show as another one).
static void unusable_handle(const char *kind, const char *note_kind, const char *what)
{
    const char *handle = handle_text;
    const char *serial = getenv("DOOR_SERIAL");
    if (!serial || !serial[0]) {
        char message[NOTE_CAP];
        snprintf(message, sizeof message, "DOOR32.SYS %s %s is %s, and DOOR_SERIAL names no line.", kind,
                 handle, what);
        startup_fail(message);
    }
    snprintf(log_note, sizeof log_note, "DOOR32.SYS %s %s is %s; using the DOOR_SERIAL line", note_kind,
             handle, what);
}

// The telnet socket, or the DOOR_SERIAL line when the descriptor is of no use.
static void telnet_line(long fd)
{
    if (is_socket(fd)) {
        line_use_descriptor(static_cast<int>(fd), true);
        return;
    }
    unusable_handle("telnet socket descriptor", "socket descriptor", "not an open socket");
}

// A serial line: an open terminal the board left open, else a COM port
// number counted from 1.  Anything else (a negative number, a descriptor
// that is no terminal where no COM port has that number) names no line.
static void serial_line(long handle)
{
    if (descriptor_open(handle) && isatty(static_cast<int>(handle))) {
        line_use_descriptor(static_cast<int>(handle), false);
        return;
    }
    if (handle >= COM_FIRST && handle <= COM_LAST) {
        od_control.port = static_cast<int16_t>(handle - 1);
        return;
    }
    unusable_handle("serial handle", "serial handle", "neither an open terminal nor a COM port number");
}

// The line the comm type and handle give, at the rate the call has.
static void use_line(long type, long handle, long rate)
{
    if (type == COMM_LOCAL) {
        od_control.baud = 0;
        od_control.port = -1;
        return;
    }
    set_remote_rate(rate);
    if (type == COMM_SERIAL) serial_line(handle);
    else telnet_line(handle);
}

bool dropfile_door32_line(const char *path, long *type, long *handle)
{
    log_note[0] = 0;
    line_use_descriptor(-1, false);
    if (!drop_load_lines(path, false) || drop_text.count < DOOR32_LINES) return false;
    *type = drop_number(drop_line(L_TYPE));
    *handle = drop_number(drop_line(L_HANDLE));
    // Kept as written: another drop file may be read before the line is used.
    safe_text_copy(handle_text, sizeof handle_text, drop_line(L_HANDLE));
    return *type >= COMM_LOCAL && *type <= COMM_TELNET;
}

void dropfile_door32_use_line(long type, long handle)
{
    use_line(type, handle, od_control.baud);
}

bool dropfile_read_door32(const char *path)
{
    long type, handle;
    if (!dropfile_door32_line(path, &type, &handle)) return false;

    drop_copy_name(od_control.user_name, drop_line(L_NAME), NAME_WIDTH);
    drop_copy_name(od_control.user_handle, drop_line(L_ALIAS), NAME_WIDTH);
    od_control.user_security = clamp_to<uint16_t>(drop_number(drop_line(L_SECURITY)));
    const int64_t minutes = drop_number(drop_line(L_MINUTES));
    od_control.user_timelimit = minutes < 0 ? 0 : clamp_to<int16_t>(minutes);
    const long emulation = drop_number(drop_line(L_EMULATION));
    od_control.user_ansi = emulation != EMU_ASCII;   // ANSI, and RIP and the rest as ANSI
    od_control.user_avatar = emulation == EMU_AVATAR;
    const long node = drop_number(drop_line(L_NODE));
    if (node > 0 && node <= INT16_MAX && !getenv("TASK")) od_control.od_node = static_cast<int16_t>(node);

    use_line(type, handle, drop_number(drop_line(L_RATE)));
    od_control.od_info_type = DROPFILE_DOOR32;
    return true;
}

void dropfile_door32_log_note(void)
{
    if (log_note[0]) od_log_write(log_note);
    log_note[0] = 0;
}
