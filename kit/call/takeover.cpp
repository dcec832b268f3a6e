// The takeovers' screen and log (see takeover.h).
#include "kit/call/takeover.h"

#include "kit/board/logfile.h"
#include "kit/screen/encode.h"
#include "kit/odkit.h"
#include "kit/screen/output.h"

#include <cstring>

void takeover_screen_save(ScreenSnapshot *snapshot)
{
    od_flush_output();   // the caller's terminal shows what the cells hold
    screen_save(snapshot);
}

void takeover_screen_restore(const ScreenSnapshot *snapshot)
{
    screen_restore(snapshot);
    // The caller's window is redrawn from the restored cells, and the
    // local terminal draws the cells that differ.
    encode_window_scrolled();
    od_flush_output();
}

void takeover_show_title(int row, const char *text, uint8_t attr)
{
    od_set_attrib(SCREEN_DEFAULT_ATTR);
    od_clr_scr();
    od_set_attrib(attr);
    const int width = static_cast<int>(strlen(text));
    od_set_cursor(row, width < SCREEN_COLS ? (SCREEN_COLS - width) / 2 + 1 : 1);
    od_disp_str(text);
    od_set_attrib(SCREEN_DEFAULT_ATTR);
}

void takeover_log(int index) { log_write_message(index); }
