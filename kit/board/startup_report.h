// Start-up reports on standard output: a failure, printed before the kit
// has taken over the screen and logged, then ends the process; a note does
// not.
#pragma once

#include <cstddef>
#include <cstdint>

// Size of a detail line that the start-up code builds.
constexpr size_t STARTUP_DETAIL_SIZE = 640;

// Appends up to three texts (null ones skipped) to detail (STARTUP_DETAIL_SIZE
// bytes, NUL-terminated), cut where the buffer ends.
void startup_detail_add(char *detail, const char *text, const char *text2 = nullptr,
                        const char *text3 = nullptr);

// Prints "<od_prog_name>: <message>\n"; then, when detail is not null, the
// detail (what the kit looked for and where) and a line end; then the -HELP
// line when the command line was parsed; appends the same to the log as
// one entry under its heading ("Start failed: <message> <detail>",
// log_start_failure), so that a node started unattended leaves a trace,
// unless this start logged its failure already; and ends the process with
// od_control.od_errorlevel[1].  The program name, which is GB2312, is
// shown in the local terminal's character set, unless standard output is
// the caller's line.
[[noreturn]] void startup_fail(const char *message, const char *detail = nullptr);

// The line for port could not be opened (errno error): a serial line's
// failure as "Unable to access serial port", naming the device, the cause
// and DOOR_SERIAL=stdio for a board that runs its doors on standard input
// and output; a TCP line's naming the address and the cause, not a serial
// port.
[[noreturn]] void startup_fail_line(int error, int16_t port);

// Prints "<od_prog_name>: <text>\n" (as startup_fail does) and goes on,
// when standard output is a file or pipe the board keeps: a terminal there
// is the local console, which shows its own note, or the caller's line,
// and what is wrong with the board's set-up is the sysop's to read.
void startup_note(const char *text);
