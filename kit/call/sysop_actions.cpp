// The sysop's takeovers and keyboard switch: a request waits for the door's
// next wait for a key, so the door's screen is whole when it is saved, and
// the door then goes on waiting for its key as if nothing had happened.
#include "kit/call/sysop_actions.h"

#include "kit/call/chat.h"
#include "kit/screen/encode.h"
#include "kit/odkit.h"
#include "kit/screen/output.h"
#include "kit/call/sysop_shell.h"

#include <cstring>

static SysopRequest pending;
static SysopRequest running;
static bool keyboard_off;

void sysop_request(SysopRequest request)
{
    if (running != SYSOP_NONE || pending != SYSOP_NONE) return;
    pending = request;
}

void sysop_run_pending(void)
{
    if (running != SYSOP_NONE || pending == SYSOP_NONE) return;
    running = pending;
    pending = SYSOP_NONE;
    if (running == SYSOP_CHAT) chat_run();
    else if (running == SYSOP_SHELL) sysop_shell_run();
    running = SYSOP_NONE;
}

void sysop_toggle_keyboard(void) { keyboard_off = !keyboard_off; }
bool sysop_keyboard_off(void) { return keyboard_off; }
bool sysop_local_key_blocked(void) { return keyboard_off && running != SYSOP_CHAT; }

void sysop_screen_save(ScreenSnapshot *snapshot)
{
    od_flush_output();   // the caller's terminal shows what the cells hold
    screen_save(snapshot);
}

void sysop_screen_restore(const ScreenSnapshot *snapshot)
{
    screen_restore(snapshot);
    // The caller's window is redrawn from the restored cells, and the
    // local terminal draws the cells that differ.
    encode_window_scrolled();
    od_flush_output();
}

void sysop_show_title(int row, const char *text, uint8_t attr)
{
    od_set_attrib(SCREEN_DEFAULT_ATTR);
    od_clr_scr();
    od_set_attrib(attr);
    const int width = static_cast<int>(strlen(text));
    od_set_cursor(row, width < SCREEN_COLS ? (SCREEN_COLS - width) / 2 + 1 : 1);
    od_disp_str(text);
    od_set_attrib(SCREEN_DEFAULT_ATTR);
}

void sysop_log(int index)
{
    if (index < 0 || index >= OD_LOG_MESSAGES) return;
    const char *text = od_control.od_logfile_messages[index];
    if (text) od_log_write(text);
}
