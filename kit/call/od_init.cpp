// od_init: the start of the call, in the order in which the board's settings
// take effect: command line (already parsed), configuration file, door
// information file, start-up defaults, the line, the local screen, the log,
// and last the settings the configuration holds back.
#include "kit/odkit.h"
#include "kit/line/hangup_signal.h"
#include "kit/line/line.h"
#include "kit/line/line_connect.h"
#include "kit/screen/output.h"
#include "kit/screen/terminal.h"
#include "kit/board/config_file.h"
#include "kit/board/dropfile.h"
#include "kit/board/dropfile_read_door32.h"
#include "kit/board/kit_config.h"
#include "kit/board/logfile.h"
#include "kit/call/call_loop.h"
#include "kit/call/end_call.h"
#include "kit/board/file_charset.h"
#include "kit/board/startup_report.h"
#include "kit/call/local_name.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// od_control.user_attribute: the caller's terminal takes the clear-screen code.
constexpr uint8_t USER_ATTR_SCREEN_CLEARING = 2;

static bool exit_handler_registered;

void ODConfigInit(void) {}
void ODMPSEnable(void) {}
void ODLogEnable(void) {}

static void exit_handler(void)
{
    if (od_kit_active()) call_loop_at_exit();
}

// The serial line showed no carrier at the start: nobody is on it, and the
// call is not taken.  The sysop learns why in the log, on standard output
// when the board keeps it, and on the local console once the door has left
// it; then the call ends as for a lost carrier, with nothing written to
// the port.
[[noreturn]] static void refuse_call_without_carrier(void)
{
    char device[STARTUP_DETAIL_SIZE / 2];
    line_device_name(od_control.port, device, sizeof device);
    char note[STARTUP_DETAIL_SIZE];
    snprintf(note, sizeof note,
             "No carrier (DCD) on the serial line %s at the start: no call is on it, and the door "
             "takes none. A board that runs its doors on standard input and output sets "
             "DOOR_SERIAL=stdio.",
             device);
    safe_text_in_place(note);
    od_startup_note(note);
    terminal_leave_note(note);
    end_call_forced(END_CARRIER, false);
}

void od_init(void)
{
    static bool in_init;
    if (od_kit_active() || in_init) return;   // also a call from the keyword handler
    in_init = true;

    call_loop_set_hooks();   // the floors below reach the call through these
    od_control.od_clear_on_exit = true;   // the local screen is left clear
    log_fill_tables();
    kit_config_begin();
    if (od_control.od_config_file) config_file_read();
    kit_config_end();

    dropfile_start_call();   // node, source, drop file, minutes, line values

    kit_config_defaults();
    kit_config_apply_line_overrides();
    const bool sysop_console = kit_config_sysop_console();
    // A local call on a terminal that is no console the door knows (a
    // board's or a relay's pty, the caller's own behind a COM0 drop file)
    // cannot tell the operator there from a caller: that terminal is the
    // caller's line, as on a board that runs its doors on standard input
    // and output, and the call has no local console (choose_terminal).
    if (od_control.baud == 0 && !line_names_stdio() && isatty(STDIN_FILENO) &&
        !terminal_console_known(sysop_console))
        line_use_stdio();
    const bool line_wanted = od_control.baud != 0 || line_names_stdio();
    // A local call has no carrier to watch; a remote one has, unless the
    // line's cable carries no DCD.
    line_set_carrier_detect(od_control.baud != 0 && kit_config_carrier_detect());
    if (line_wanted && !line_open(od_control.port, od_control.baud) && !line_refused_no_carrier())
        startup_fail_line(errno, od_control.port);

    // Silent mode hides the local display of a remote call only: a local
    // call has no other screen, and the sysop could neither see nor end it.
    if (od_control.baud == 0) od_control.od_silent_mode = false;
    terminal_start(od_control.od_silent_mode, sysop_console);
    // The caller's terminal as the drop file and the command line left it.
    const EncodeMode mode = od_control.user_avatar ? ENCODE_AVATAR : od_control.user_ansi ? ENCODE_ANSI : ENCODE_PLAIN;
    output_configure(mode, (od_control.user_attribute & USER_ATTR_SCREEN_CLEARING) != 0);
    if (!exit_handler_registered) {
        atexit(exit_handler);
        exit_handler_registered = true;
    }
    end_call_mark_started();
    in_init = false;
    // From here a hang-up signal ends the call through the watch, with the
    // drop file written back; before, there is nothing to give back yet.
    hangup_signals_install();

    dropfile_local_name_window();
    if (od_control.od_logfile) log_open();
    if (const char *note = log_open_failure()) startup_note(note);
    dropfile_log_read();
    dropfile_door32_log_note();
    file_charset_log_notes();
    kit_config_apply_held_back();
    // After InactivityTimeout has taken effect; names and paging hours are
    // final now.  Only a local screen that a terminal shows gets the status
    // line; nobody would see it otherwise.
    call_loop_start(terminal_shows_screen());
    if (line_refused_no_carrier()) refuse_call_without_carrier();
}
