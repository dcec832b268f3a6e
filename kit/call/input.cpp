// Keys from both keyboards as the door reads them: od_get_input, od_get_key,
// od_clear_keybuffer, and od_sleep, the plain wait that reads no keys.  Each
// is a wait of the call's loop, which acts on what comes; the queue they
// read from is the screen's (key_queue.cpp).
#include "kit/screen/key_queue.h"
#include "kit/screen/keys.h"
#include "kit/call/call_loop.h"
#include "kit/line/line.h"
#include "kit/odkit.h"
#include "kit/call/console_note.h"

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
    // One pass of the loop either way: the wait's first pass looks
    // without waiting.
    console_note_show();
    if (input_queue_empty()) call_loop_wait(timeout_ms);
    else call_loop_look();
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
    call_loop_look();   // take in what the terminal holds, so that it goes too
    input_queue_clear();
    keys_reset();
    if (line_is_open()) line_purge_input();
}

// A plain wait: output is sent first; keys typed meanwhile stay where they
// are until the next read.  A hang-up signal cuts the wait short: the loop
// then ends the call at once (or, while forced ends are held, notes it and
// the wait goes on).
void od_sleep(uint32_t milliseconds) { call_loop_sleep(milliseconds); }
