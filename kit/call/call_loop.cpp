// The call's loop (see call_loop.h).  A pass asks and takes in: the kernel's
// one look at both sides, the key bytes through the decoder (every key then
// passes take_key, the sysop's key table), the hang-up and the signal noted
// with the watch, the watch's clock, the status line.  The waits act: an end
// that is due ends the call, a chat or shell the sysop asked for runs, a key
// goes back to the program.  Output and a write waiting on the line run
// passes through their hooks, but never act there.
//
// What a key costs is counted: a wait that may sleep looks at the line only
// in its sleep (the poll after the output is flushed), and the clock is read
// once when a look returns and once when a wait begins; output looks at the
// clock only every OUTPUT_CLOCK_CALLS operations.  A page turn is then one
// poll, one read, the page's pread and the frame's write, with two clock
// readings.
#include "kit/call/call_loop.h"

#include "kit/board/dropfile.h"
#include "kit/board/kit_config.h"
#include "kit/call/call_watch.h"
#include "kit/call/chat.h"
#include "kit/call/end_call.h"
#include "kit/call/kernel.h"
#include "kit/call/status_line.h"
#include "kit/call/sysop_shell.h"
#include "kit/line/clock.h"
#include "kit/line/hangup_signal.h"
#include "kit/line/line.h"
#include "kit/odkit.h"
#include "kit/screen/key_queue.h"
#include "kit/screen/keys.h"
#include "kit/screen/output.h"

#include <climits>
#include <cstring>
#include <poll.h>

// While the program writes, a pass runs at most this often.  Output looks
// at the clock only every OUTPUT_CLOCK_CALLS operations (a page of the
// door's table is about 40 of them, each a microsecond or so): carrier
// loss, the time limit, inactivity and the signals are still seen within
// OUTPUT_WATCH_MS and that many operations.
constexpr long long OUTPUT_WATCH_MS = 100;
constexpr int OUTPUT_CLOCK_CALLS = 64;
// A serial line's DCD wakes no poll: a waiting call looks at it this often.
constexpr long long CARRIER_ASK_MS = 500;

static KernelReport report;
static bool in_pass;
static long long pass_now_ms;  // the running pass's reading of the clock
static bool passed;            // a pass ran since the hooks were set
static long long last_pass_ms;
static int outputs_unwatched;  // output operations since the clock was read
static int hold_depth;
static void (*wait_hook)(void);

/* ==== The sysop's keys ==== */

constexpr uint16_t DEFAULT_MORETIME = OD_KEY_UP << 8;
constexpr uint16_t DEFAULT_LESSTIME = OD_KEY_DOWN << 8;
constexpr uint8_t KEY_ALT_1 = 0x78, KEY_ALT_8 = 0x7F;   // WILDCAT ends the call with these

enum SysopAction {
    SYSOP_END,        // the call ends (the watch notes which end)
    SYSOP_CHAT,       // a chat with the caller, at the program's next wait
    SYSOP_SHELL,      // the sysop's shell, likewise
    SYSOP_KEYBOARD,   // the local keyboard off and on again
};

struct SysopKey {
    uint8_t scan_code;   // the local extended key
    SysopAction action;
    CallEnd end;         // for SYSOP_END
};

static const SysopKey sysop_keys[] = {
    {0x23, SYSOP_END, END_SYSOP_HANG_UP},   // Alt+H: hang up
    {0x26, SYSOP_END, END_LOCK_OUT},        // Alt+L: lock out
    {0x20, SYSOP_END, END_RETURN},          // Alt+D: back to the board
    {0x2E, SYSOP_CHAT, END_NONE},           // Alt+C: chat
    {0x24, SYSOP_SHELL, END_NONE},          // Alt+J: shell
    {0x25, SYSOP_KEYBOARD, END_NONE},       // Alt+K: keyboard off and on
};

enum Takeover { TAKEOVER_NONE, TAKEOVER_CHAT, TAKEOVER_SHELL };
static Takeover asked;     // asked for, runs at the program's next wait
static Takeover running;
static bool keyboard_off;
static bool wildcat;

// A time-adjust key setting: (scan code << 8) | character, 0 when off.
static bool is_time_key(uint16_t setting, uint8_t scan_code)
{
    return setting != 0 && (setting >> 8) == scan_code;
}

// A takeover asked for is ignored while one runs or another waits.
static void ask(Takeover takeover)
{
    if (running == TAKEOVER_NONE && asked == TAKEOVER_NONE) asked = takeover;
}

// A local extended key: true when it is one of the sysop's, taken here.
// The time-adjust keys are the program's settings, which it may switch off
// after od_init, so they are read as each key comes.
static bool sysop_key(uint8_t scan_code)
{
    for (const SysopKey &key : sysop_keys) {
        if (key.scan_code != scan_code) continue;
        switch (key.action) {
        case SYSOP_END: call_watch_note_end(key.end); break;
        case SYSOP_CHAT: ask(TAKEOVER_CHAT); break;
        case SYSOP_SHELL: ask(TAKEOVER_SHELL); break;
        case SYSOP_KEYBOARD: keyboard_off = !keyboard_off; break;
        }
        return true;
    }
    if (wildcat && scan_code >= KEY_ALT_1 && scan_code <= KEY_ALT_8) {
        call_watch_note_end(END_WILDCAT);
        return true;
    }
    if (is_time_key(od_control.key_moretime, scan_code)) {
        call_watch_add_minute(+1);
        return true;
    }
    if (is_time_key(od_control.key_lesstime, scan_code)) {
        call_watch_add_minute(-1);
        return true;
    }
    return false;
}

// Every key, from either side, before the queue: the inactivity timer starts
// again; true for a key the program is not to get (a sysop key, or a local
// key while the keyboard is off and no chat takes the sysop's typing).  The
// sysop's keys act from the local keyboard only.  Keys come in a pass, at
// its time; one pushed from elsewhere (a test's) at the clock's.
static bool take_key(const tODInputEvent &event)
{
    call_watch_key_seen(in_pass ? pass_now_ms : clock_now_ms());
    if (event.bFromRemote) return false;
    if (event.EventType == EVENT_EXTENDED_KEY && sysop_key(static_cast<uint8_t>(event.chKeyPress))) return true;
    return keyboard_off && running != TAKEOVER_CHAT;
}

/* ==== A pass ==== */

static StatusNow status_now(long long now)
{
    return {call_watch_minutes_left(now), od_control.user_security, keyboard_off, now};
}

// What a pass takes in at now: what the look brought (when it looked), then
// the clock's part: the watch's warnings and ends, the status line.
static void take_in(long long now, bool looked)
{
    pass_now_ms = now;
    if (looked) {
        if (report.local_length) keys_decode(KEY_SIDE_LOCAL, report.local, report.local_length, now);
        if (report.remote_length) keys_decode(KEY_SIDE_REMOTE, report.remote, report.remote_length, now);
        keys_expire(now);
        if (report.hung_up || report.signal) call_watch_note_end(END_CARRIER);
    }
    // While forced ends are held the clock is not looked at: its ends and
    // their texts come right after the release.
    if (hold_depth == 0) {
        const char *warnings[2];
        const int count = call_watch_check(now, warnings);
        for (int i = 0; i < count; i++) od_disp_str(warnings[i]);
    }
    status_line_update(status_now(now));
    last_pass_ms = now;
    outputs_unwatched = 0;
    passed = true;
}

// One look at both sides, waiting up to wait_ms, and what it brought taken
// in; the clock is read once, when the look returns.  Acts on no end.
// Returns that reading.
static long long pass(int wait_ms)
{
    in_pass = true;
    kernel_poll(wait_ms, &report);
    const long long now = clock_now_ms();
    take_in(now, true);
    in_pass = false;
    return now;
}

// A pass without a look, at now (a wait that is about to sleep, whose
// sleep is the look).  Partial key sequences wait for that look: the rest
// of one may be there already.
static void pass_without_look(long long now)
{
    in_pass = true;
    take_in(now, false);
    in_pass = false;
}

// An end that is due ends the call here, unless the program holds forced
// ends; the process then ends in end_call_forced.
static void act_on_due_end(void)
{
    const CallEnd due = call_watch_due();
    if (due == END_NONE || hold_depth > 0 || od_kit_ending()) return;
    end_call_forced(due, false);
}

/* ==== The hooks ==== */

// Whether output is to run a pass: the call's first output does; after that
// every OUTPUT_CLOCK_CALLS operations the clock is read, and a pass runs
// when the last one is OUTPUT_WATCH_MS old.
static bool output_pass_due(void)
{
    if (!passed) return true;
    if (++outputs_unwatched < OUTPUT_CLOCK_CALLS) return false;
    outputs_unwatched = 0;
    return clock_now_ms() - last_pass_ms >= OUTPUT_WATCH_MS;
}

// Output: a pass when one is due; false (the output is dropped) once an end
// is due and not held.
static bool watch_during_output(void)
{
    if (in_pass || od_kit_ending()) return true;
    if (call_watch_due() == END_NONE && output_pass_due()) pass(0);
    return hold_depth > 0 || call_watch_due() == END_NONE;
}

// A write waiting on a full line: a pass each time.  With an end due the
// rest of the write is dropped (held: the write's own bounded wait).
static LineWatch watch_while_writing(void)
{
    if (in_pass || !od_kit_active() || od_kit_ending()) return LINE_UNWATCHED;
    if (call_watch_due() == END_NONE) pass(0);
    if (call_watch_due() == END_NONE) return LINE_WATCHED;
    return hold_depth > 0 ? LINE_UNWATCHED : LINE_ENDING;
}

void call_loop_set_hooks(void)
{
    passed = false;   // the call's first output runs a pass
    output_set_watch(watch_during_output);
    line_set_watch(watch_while_writing);
}

static void copy_name(char *out, const char *name, size_t name_size)
{
    const size_t length = strnlen(name, name_size < STATUS_NAME_SIZE ? name_size : STATUS_NAME_SIZE - 1);
    memcpy(out, name, length);
    out[length] = '\0';
}

void call_loop_start(bool show_status_line)
{
    kernel_reset();
    hold_depth = 0;
    asked = running = TAKEOVER_NONE;
    keyboard_off = false;
    wildcat = strcmp(kit_config_personality(), "WILDCAT") == 0;
    keys_set_line_rate(od_control.baud);
    chat_set_colours(od_control.od_chat_color1, od_control.od_chat_color2);
    od_control.key_moretime = DEFAULT_MORETIME;
    od_control.key_lesstime = DEFAULT_LESSTIME;
    const long long now = clock_now_ms();
    call_watch_start({call_start.start_ms, od_control.user_timelimit, od_control.od_inactivity}, now);
    input_queue_set_filter(take_key);   // every key passes the sysop's table first
    if (!show_status_line) return;
    StatusCall call = {};
    call.personality = kit_config_personality();
    copy_name(call.user_name, od_control.user_name, sizeof od_control.user_name);
    copy_name(call.user_location, od_control.user_location, sizeof od_control.user_location);
    copy_name(call.system_name, od_control.system_name, sizeof od_control.system_name);
    call.node = od_control.od_node;
    call.baud = od_control.baud;
    call.page_start = od_control.od_pagestartmin;
    call.page_end = od_control.od_pageendmin;
    status_line_start(call, status_now(now));
}

/* ==== The waits ==== */

// How long the loop may sleep from now: until the deadline (-1: none), a
// partial key sequence's latency, the watch's next minute or warning, the
// status line's next minute, or the next look at a serial line's DCD; -1
// when nothing is due before a key comes.
static int sleep_ms(long long until_deadline, long long now)
{
    long long wait = until_deadline;
    auto sooner = [&wait](long long ms) {
        if (ms >= 0 && (wait < 0 || ms < wait)) wait = ms;
    };
    sooner(keys_pending_ms(now));
    if (hold_depth == 0) sooner(call_watch_next_due_ms(now));
    sooner(status_line_next_change_ms(now));
    if (line_carrier_needs_asking()) sooner(CARRIER_ASK_MS);
    return wait > INT_MAX ? INT_MAX : static_cast<int>(wait);
}

static void serve_chat(void);

// A takeover the sysop asked for runs now, with inactivity not counted.
// Returns whether one ran.
static bool run_takeover(void)
{
    if (running != TAKEOVER_NONE || asked == TAKEOVER_NONE) return false;
    running = asked;
    asked = TAKEOVER_NONE;
    call_watch_hold_inactivity(true, clock_now_ms());
    if (running == TAKEOVER_CHAT) {
        serve_chat();
        call_watch_hold_inactivity(false, clock_now_ms());
        chat_finish();
    } else {
        const bool carrier = sysop_shell_run();
        call_watch_hold_inactivity(false, clock_now_ms());
        if (!carrier) call_watch_note_end(END_CARRIER);   // the caller hung up meanwhile
    }
    running = TAKEOVER_NONE;
    return true;
}

// The wait: passes until a key is queued or the time is up, acting after
// each.  A wait that may sleep takes no look before it: its first pass only
// asks the clock, and the sleep's poll, right after the output is flushed,
// is its look (bytes that came meanwhile wake it at once).  A wait without
// time to sleep looks without waiting.  Each later pass is the sleep.
static void wait_for_key(uint32_t timeout_ms)
{
    const bool limited = timeout_ms != OD_NO_TIMEOUT;
    long long now = clock_now_ms();
    const long long deadline = now + (limited ? timeout_ms : 0);
    bool look = timeout_ms == 0;
    int wait_ms = 0;
    for (;;) {
        if (look) now = pass(wait_ms);
        else pass_without_look(now);
        look = true;
        act_on_due_end();
        // An end that came due in the takeover (the caller hung up during
        // the shell) ends the call before any key goes to the program.
        if (run_takeover()) {
            act_on_due_end();
            now = clock_now_ms();
        }
        if (!input_queue_empty()) return;
        if (limited && now >= deadline) return;

        od_flush_output();
        // A flush that waited on a full line ran passes, which read the clock.
        if (last_pass_ms > now) now = last_pass_ms;
        if (wait_hook) {
            wait_hook();
            if (!input_queue_empty()) {
                wait_ms = 0;
                continue;
            }
        }
        wait_ms = sleep_ms(limited ? deadline - now : -1, now);
    }
}

// The chat: the loop's waits hand it the keys until the sysop's ESC; an end
// due meanwhile ends the call from these waits as from any other.
static void serve_chat(void)
{
    chat_start();
    bool chatting = true;
    while (chatting) {
        wait_for_key(OD_NO_TIMEOUT);
        tODInputEvent event;
        while (chatting && input_queue_pop(&event)) {
            if (event.EventType != EVENT_CHARACTER) continue;
            chatting = chat_key(event.bFromRemote, static_cast<unsigned char>(event.chKeyPress));
        }
    }
}

void call_loop_wait(uint32_t timeout_ms) { wait_for_key(timeout_ms); }

void call_loop_look(void)
{
    pass(0);
    act_on_due_end();
}

void call_loop_sleep(uint32_t milliseconds)
{
    act_on_due_end();   // an end that came due during output ends the call here
    od_flush_output();
    const long long deadline = clock_now_ms() + milliseconds;
    for (;;) {
        const long long left = deadline - clock_now_ms();
        if (left <= 0) return;
        // Only the hang-up signal ends the sleep early: keys wait for the
        // next read.
        const int fd = hangup_signal_received() ? -1 : hangup_signal_fd();
        struct pollfd signal_fd = {fd, POLLIN, 0};
        const int woke = poll(fd >= 0 ? &signal_fd : nullptr, fd >= 0 ? 1 : 0, left > INT_MAX ? INT_MAX : (int)left);
        if (woke == 0) return;   // the time is up
        if (fd >= 0 && hangup_signal_received()) call_loop_look();
    }
}

void call_loop_at_exit(void)
{
    const CallEnd due = call_watch_due();
    if (due != END_NONE && !od_kit_ending()) end_call_forced(due, true);
    end_call_normal();
}

void call_loop_set_wait_hook_for_test(void (*hook)(void)) { wait_hook = hook; }

/* ==== Held forced ends ==== */

void od_hold_forced_ends(void) { hold_depth++; }

void od_release_forced_ends(void)
{
    if (hold_depth == 0 || --hold_depth > 0) return;
    act_on_due_end();
    // The clock, the line and the signals are looked at right away, so an
    // end that came due during the hold is not left to the next key.
    call_loop_look();
}

bool od_forced_ends_held(void) { return hold_depth > 0; }
