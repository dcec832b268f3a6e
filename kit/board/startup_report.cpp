// Start-up failure reports on standard output.
#include "kit/board/startup_report.h"

#include "kit/board/cmdline.h"
#include "kit/board/logfile.h"
#include "kit/line/charset.h"
#include "kit/line/device_identity.h"
#include "kit/line/line.h"
#include "kit/line/line_connect.h"
#include "kit/odkit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

// Standard output is the caller's line when the board runs the door on its
// own pty or socket: the caller's terminal takes GB2312 as it is.
static bool stdout_is_callers_line(void)
{
    return line_is_stdio() || line_names_stdio() || device_same(STDOUT_FILENO, line_input_fd());
}

// The program name in the terminal's character set: GB2312 pairs become
// UTF-8 on a UTF-8 terminal, as the local screen shows them.
static void print_program_name(void)
{
    const char *name = od_control.od_prog_name;
    const size_t length = strnlen(name, sizeof od_control.od_prog_name);
    if (stdout_is_callers_line() || charset_from_environment() != CHARSET_UTF8) {
        fwrite(name, 1, length, stdout);
        return;
    }
    for (size_t i = 0; i < length;) {
        const unsigned char lead = (unsigned char)name[i];
        if (lead >= 0x80 && i + 1 < length) {
            char utf8[CHARSET_CELL_UTF8_MAX];
            size_t n = charset_gb_to_utf8(lead, (unsigned char)name[i + 1], utf8, nullptr);
            if (n > 0) fwrite(utf8, 1, n, stdout);
            else fputs("??", stdout);
            i += 2;
        } else {
            putchar(lead >= 0x80 ? '?' : lead);
            i++;
        }
    }
}

void startup_detail_add(char *detail, const char *text, const char *text2, const char *text3)
{
    size_t used = strnlen(detail, STARTUP_DETAIL_SIZE - 1);
    for (const char *part : {text, text2, text3}) {
        for (; part && *part && used + 1 < STARTUP_DETAIL_SIZE; part++) detail[used++] = *part;
    }
    detail[used] = 0;
}

// The report as one line of the log: "Start failed: <message> <detail>",
// the message's own line end dropped and any other line end a blank.
static void log_report(const char *message, const char *detail)
{
    size_t length = strlen(message);
    while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r')) length--;
    char text[STARTUP_DETAIL_SIZE * 2];   // cut where it ends
    snprintf(text, sizeof text, "Start failed: %.*s%s%s", (int)length, message, detail ? " " : "",
             detail ? detail : "");
    for (char *p = text; *p; p++)
        if (*p == '\r' || *p == '\n') *p = ' ';
    log_start_failure(text);
}

void startup_fail(const char *message, const char *detail)
{
    log_report(message, detail);
    print_program_name();
    printf(": %s\n", message);
    if (detail) printf("%s\n", detail);
    // Local mode is no hint to a sysop who asked for it already.
    if (cmdline_state.parsed && od_control.od_force_local)
        printf("Use the -HELP command line option for help.\n");
    else if (cmdline_state.parsed)
        printf("Use the -HELP command line option for help, or -LOCAL for local mode.\n");
    fflush(stdout);
    exit(od_control.od_errorlevel[1]);
}

void startup_fail_line(int error, int16_t port)
{
    static const char Tcp_Prefix[] = "tcp:";
    char device[STARTUP_DETAIL_SIZE / 2];
    line_device_name(port, device, sizeof device);
    const char *cause = line_connect_error_text(error);
    char message[STARTUP_DETAIL_SIZE];
    if (strncmp(device, Tcp_Prefix, sizeof Tcp_Prefix - 1) == 0) {
        message[0] = 0;
        startup_detail_add(message, "Unable to connect the TCP line to ", device + sizeof Tcp_Prefix - 1,
                           " (DOOR_SERIAL): ");
        startup_detail_add(message, cause, ".");
        startup_fail(message);
    }
    // The usual cause on a Linux board: it runs its doors on a pty, and the
    // drop file names a COM port all the same.
    char detail[STARTUP_DETAIL_SIZE] = "";
    startup_detail_add(detail, "Looked for the serial line at ", device, ": ");
    startup_detail_add(detail, cause, ". A board that runs its doors on standard input and output sets "
                                      "DOOR_SERIAL=stdio.");
    startup_fail("Unable to access serial port, cannot continue.\n", detail);
}

void startup_note(const char *text)
{
    if (stdout_is_callers_line() || isatty(STDOUT_FILENO)) return;
    print_program_name();
    printf(": %s\n", text);
    fflush(stdout);
}
