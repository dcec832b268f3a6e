// What the sysop's takeovers of the call (the chat and the shell) share: the
// door's screen (rows 1 to 23, cursor, colour) kept and put back on the
// local screen and the caller's terminal alike, the title screen they show,
// and their log entries.
#pragma once

#include "kit/screen/screen.h"

#include <cstdint>

void takeover_screen_save(ScreenSnapshot *snapshot);
void takeover_screen_restore(const ScreenSnapshot *snapshot);
// Clears the window on both sides and shows text (GB2312, one row)
// centred on row in attr; the colour is then the default again.
void takeover_show_title(int row, const char *text, uint8_t attr);
// Writes entry index of the kit's log message table.
void takeover_log(int index);
