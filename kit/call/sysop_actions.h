// The sysop's local keys that take the call over for a while (the chat and
// the shell) and the switch that keeps the local keyboard from the door.
// A key only records its request; the request runs when the door next waits
// for a key (od_kernel_wait), never in the middle of the door's output.
// Owns the pending request and the keyboard switch, and the saving and
// restoring of the door's screen on both sides around a takeover.
#pragma once

#include "kit/screen/screen.h"

enum SysopRequest {
    SYSOP_NONE = 0,
    SYSOP_CHAT,
    SYSOP_SHELL,
};

// Records a request from the sysop's key.  Ignored while a chat or shell
// runs, or when another request is already waiting.
void sysop_request(SysopRequest request);
// Runs the waiting request, if any (from the kit's wait for keys).
void sysop_run_pending(void);

// Keyboard off: the local keys other than the sysop's own no longer reach
// the door.  The key toggles it.
void sysop_toggle_keyboard(void);
bool sysop_keyboard_off(void);
// True when a local key that is not one of the sysop's is to be dropped:
// the keyboard is off and no chat, which takes the sysop's typing, runs.
bool sysop_local_key_blocked(void);

// The door's screen (rows 1 to 23, cursor, colour) kept and put back on
// the local screen and the caller's terminal alike.
void sysop_screen_save(ScreenSnapshot *snapshot);
void sysop_screen_restore(const ScreenSnapshot *snapshot);
// Clears the window on both sides and shows text (GB2312, one row)
// centred on row in attr; the colour is then the default again.
void sysop_show_title(int row, const char *text, uint8_t attr);
// Writes entry index of the kit's log message table.
void sysop_log(int index);
