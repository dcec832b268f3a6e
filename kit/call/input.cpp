// Keys from both keyboards as the door reads them: od_get_input, od_get_key,
// od_clear_keybuffer, and od_sleep, the plain wait that reads no keys.  The
// queue they read from is the screen's (key_queue.cpp).
#include "kit/screen/keys.h"
#include "kit/call/call_watch.h"
#include "kit/line/hangup_signal.h"
#include "kit/call/kernel.h"
#include "kit/line/line.h"
#include "kit/odkit.h"
#include "kit/screen/output.h"
#include "kit/call/sysop_actions.h"
#include "kit/call/console_note.h"

#include <cerrno>
#include <ctime>

/* ==== Reading keys ==== */

// Callers whose terminals have no cursor keys use the WordStar control
// keys: Ctrl-E up, Ctrl-X down, Ctrl-S left, Ctrl-D right.
static void translate_control_key(tODInputEvent *event)
{
    if (event->EventType != EVENT_CHARACTER) return;
    uint8_t code;
    switch (event->chKeyPress) {
    case 5: code = OD_KEY_UP; break;
    case 24: code = OD_KEY_DOWN; break;
    case 19: code = OD_KEY_LEFT; break;
    case 4: code = OD_KEY_RIGHT; break;
    default: return;
    }
    event->EventType = EVENT_EXTENDED_KEY;
    event->chKeyPress = (char)code;
}

// Waits up to timeout_ms (OD_NO_TIMEOUT: without limit) for an event from
// either side.  Returns true with *event filled, false on time-out.
bool od_get_input(tODInputEvent *event, uint32_t timeout_ms, uint16_t flags)
{
    if (!event) return false;
    // One pass of the watch either way: the wait's first pass looks
    // without waiting.
    console_note_show();
    if (input_queue_empty()) od_kernel_wait(timeout_ms);
    else od_kernel();
    if (!input_queue_pop(event)) return false;
    if (!(flags & GETIN_RAWCTRL)) translate_control_key(event);
    return true;
}

// Returns the next character, or 0 when wait is false and no key is there.
// An extended key (cursor, function key) is taken from the queue and gives
// 0, as the PC BIOS gives 0 for it; its code is not returned separately.
char od_get_key(bool wait)
{
    tODInputEvent event;
    if (!od_get_input(&event, wait ? OD_NO_TIMEOUT : 0, GETIN_RAWCTRL)) return 0;
    return event.EventType == EVENT_CHARACTER ? event.chKeyPress : 0;
}

// Discards every key waiting: the queue, partial sequences and the bytes
// waiting on the caller's line.
void od_clear_keybuffer(void)
{
    od_kernel();   // take in what the terminal holds, so that it goes too
    input_queue_clear();
    keys_reset();
    if (line_is_open()) line_purge_input();
}

// A plain wait: output is sent first; keys typed meanwhile stay where they
// are until the next read.  A hang-up signal cuts the wait short: the watch
// then ends the call at once (or, while forced ends are held, notes it and
// the wait goes on).
void od_sleep(uint32_t milliseconds)
{
    od_flush_output();
    struct timespec left;
    left.tv_sec = milliseconds / 1000;
    left.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        if (hangup_signal_received()) od_kernel();
    }
}
