// The kit's watch, run inside every kit call: takes in key bytes from the
// local terminal and the caller's line, lets the key latency run out, and
// ends the call when the caller's carrier is lost or the board sent its
// hang-up signal.  Waiting is done in poll(2) on both descriptors, never by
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
constexpr size_t READ_CHUNK = 512;
// Chunks taken from the line in one pass: enough for a burst of typing,
// bounded so that a flood cannot keep the watch from its other work.
constexpr int LINE_CHUNKS_PER_PASS = 8;

// The local descriptor once it reported end or error; it is not polled again.
static int dead_local_fd = -1;
static bool carrier_lost;
static void (*wait_hook)(void);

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

static void read_local(void)
{
    const int fd = local_fd();
    if (fd < 0) return;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if (p.revents & POLLIN) {
        unsigned char buffer[READ_CHUNK];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            keys_decode(KEY_SIDE_LOCAL, buffer, (size_t)n);
            return;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        dead_local_fd = fd;
    } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        dead_local_fd = fd;
    }
}

static void read_remote(void)
{
    if (!line_is_open()) return;
    unsigned char buffer[READ_CHUNK];
    for (int i = 0; i < LINE_CHUNKS_PER_PASS; i++) {
        const int n = line_read(buffer, sizeof buffer);
        if (n > 0) keys_decode(KEY_SIDE_REMOTE, buffer, (size_t)n);
        if (n < 0) end_call_carrier_lost();
        if (n <= 0) return;
    }
}

void kernel_set_hooks(void)
{
    output_set_watch(od_kernel);
    line_set_watch(output_wait_watch);
}

void od_kernel(void)
{
    read_local();
    read_remote();
    keys_expire();
    if (line_is_open() && !line_carrier()) end_call_carrier_lost();
    if (hangup_signal_received()) end_call_carrier_lost();
    call_watch();   // time limit and inactivity
    status_line_update();
}

void od_kernel_wait(uint32_t timeout_ms)
{
    const bool limited = timeout_ms != OD_NO_TIMEOUT;
    const long long deadline = keys_now_ms() + (limited ? timeout_ms : 0);
    for (;;) {
        od_kernel();
        sysop_run_pending();   // a chat or shell the sysop asked for
        if (!input_queue_empty()) return;
        const long long now = keys_now_ms();
        if (limited && now >= deadline) return;

        od_flush_output();
        if (wait_hook) {
            wait_hook();
            if (!input_queue_empty()) continue;
        }

        long long wait = KERNEL_TICK_MS;
        if (limited && deadline - now < wait) wait = deadline - now;
        const long long pending = keys_pending_ms();
        if (pending >= 0 && pending < wait) wait = pending;

        struct pollfd fds[2];
        nfds_t count = 0;
        const int lfd = local_fd();
        if (lfd >= 0) fds[count++] = {lfd, POLLIN, 0};
        if (line_is_open() && line_input_fd() >= 0) fds[count++] = {line_input_fd(), POLLIN, 0};
        poll(fds, count, (int)wait);
    }
}
