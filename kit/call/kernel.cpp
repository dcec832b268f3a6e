// The kit's watch on a clock: a pass runs whenever the door waits for a key
// and, while the door writes, at most every OUTPUT_WATCH_MS.  A pass takes
// in key bytes from the local terminal and the caller's line in one poll,
// lets the key latency run out, ends the call when the caller's carrier is
// lost or the board sent its hang-up signal, and runs the call's clock and
// the status line.  Waiting is done in poll(2) on both descriptors, never by
// spinning.
#include "kit/call/kernel.h"
#include "kit/call/call_watch.h"
#include "kit/line/hangup_signal.h"
#include "kit/screen/keys.h"
#include "kit/line/line.h"
#include "kit/odkit.h"
#include "kit/screen/output.h"
#include "kit/call/status_line.h"
#include "kit/call/sysop_actions.h"
#include "kit/screen/terminal.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

// The watch runs at least this often while a call waits for keys, so that
// a carrier that drops without waking poll (DCD on a serial port) is seen.
constexpr int KERNEL_TICK_MS = 500;
// While the door writes, the watch runs at most this often: each output
// operation asks for it, and a page of the door's table is dozens of them.
// Carrier loss, the time limit, inactivity and the signals are still seen
// within this time, and at the latest when the door next waits for a key.
constexpr long long OUTPUT_WATCH_MS = 100;
constexpr size_t READ_CHUNK = 512;
// Chunks taken from the line in one pass: enough for a burst of typing,
// bounded so that a flood cannot keep the watch from its other work.
constexpr int LINE_CHUNKS_PER_PASS = 8;

// The local descriptor once it reported end or error; it is not polled again.
static int dead_local_fd = -1;
static bool carrier_lost;
static void (*wait_hook)(void);
// When the last pass ran (keys_now_ms), and whether one ran in this call.
static long long last_pass_ms;
static bool passed;

void input_set_wait_hook_for_test(void (*hook)(void)) { wait_hook = hook; }

static int local_fd(void)
{
    const int fd = terminal_input_fd();
    return fd == dead_local_fd ? -1 : fd;
}

static void end_call_carrier_lost(void)
{
    if (carrier_lost) return;
    carrier_lost = true;
    od_exit(1, false);
}

static void read_local(int fd, short revents)
{
    if (revents & POLLIN) {
        unsigned char buffer[READ_CHUNK];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            keys_decode(KEY_SIDE_LOCAL, buffer, (size_t)n);
            return;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        dead_local_fd = fd;
    } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        dead_local_fd = fd;
    }
}

static void read_remote(short revents)
{
    unsigned char buffer[READ_CHUNK];
    int n = line_read_polled(revents, buffer, sizeof buffer);
    for (int i = 1;; i++) {
        if (n > 0) keys_decode(KEY_SIDE_REMOTE, buffer, (size_t)n);
        if (n < 0) end_call_carrier_lost();
        // A chunk that filled the buffer may have more behind it.
        if (n < (int)sizeof buffer || i == LINE_CHUNKS_PER_PASS) return;
        n = line_read(buffer, sizeof buffer);
    }
}

// One look at both sides in a single poll, waiting up to wait_ms: takes in
// the key bytes that came and notes a hang-up.
static void take_input(int wait_ms)
{
    struct pollfd fds[2];
    nfds_t count = 0;
    const int lfd = local_fd();
    const bool remote = line_is_open() && line_input_fd() >= 0;
    if (lfd >= 0) fds[count++] = {lfd, POLLIN, 0};
    if (remote) fds[count++] = {line_input_fd(), POLLIN, 0};
    if (count == 0 && wait_ms <= 0) return;
    if (poll(fds, count, wait_ms) <= 0) {
        for (nfds_t i = 0; i < count; i++) fds[i].revents = 0;
    }
    if (lfd >= 0) read_local(lfd, fds[0].revents);
    if (remote) read_remote(fds[count - 1].revents);
}

// One pass of the watch, its look at the descriptors waiting up to wait_ms.
static void kernel_pass(int wait_ms)
{
    take_input(wait_ms);
    keys_expire();
    if (line_is_open() && !line_carrier_polled()) end_call_carrier_lost();
    if (hangup_signal_received()) end_call_carrier_lost();
    call_watch();   // time limit and inactivity
    status_line_update();
    last_pass_ms = keys_now_ms();
    passed = true;
}

// The watch that output runs: a pass unless one ran less than
// OUTPUT_WATCH_MS ago.
static void watch_during_output(void)
{
    if (passed && keys_now_ms() - last_pass_ms < OUTPUT_WATCH_MS) return;
    od_kernel();
}

void kernel_set_hooks(void)
{
    passed = false;   // the call's first output runs the watch
    output_set_watch(watch_during_output);
    line_set_watch(output_wait_watch);
}

void od_kernel(void) { kernel_pass(0); }

void od_kernel_wait(uint32_t timeout_ms)
{
    const bool limited = timeout_ms != OD_NO_TIMEOUT;
    const long long deadline = keys_now_ms() + (limited ? timeout_ms : 0);
    // The first pass looks without waiting; each later one is the wait.
    int wait_ms = 0;
    for (;;) {
        kernel_pass(wait_ms);
        sysop_run_pending();   // a chat or shell the sysop asked for
        if (!input_queue_empty()) return;
        const long long now = keys_now_ms();
        if (limited && now >= deadline) return;

        od_flush_output();
        if (wait_hook) {
            wait_hook();
            if (!input_queue_empty()) {
                wait_ms = 0;
                continue;
            }
        }

        long long wait = KERNEL_TICK_MS;
        if (limited && deadline - now < wait) wait = deadline - now;
        const long long pending = keys_pending_ms();
        if (pending >= 0 && pending < wait) wait = pending;
        wait_ms = (int)wait;
    }
}
