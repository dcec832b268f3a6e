// The kernel's one look (see kernel.h): a single poll(2) on the local
// terminal, the caller's line and the hang-up signal's descriptor, then the
// reads of what it found ready.  A descriptor that reported its end is not
// polled again, so a hang-up seen once never wakes a later wait.
#include "kit/call/kernel.h"

#include "kit/line/hangup_signal.h"
#include "kit/line/line.h"
#include "kit/screen/terminal.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

// The local descriptor once it reported end or error; the line's once the
// caller hung up.
static int dead_local_fd = -1;
static int dead_line_fd = -1;

void kernel_reset(void)
{
    dead_local_fd = -1;
    dead_line_fd = -1;
}

static void read_local(int fd, short revents, KernelReport *report)
{
    if (revents & POLLIN) {
        const ssize_t n = read(fd, report->local, sizeof report->local);
        if (n > 0) {
            report->local_length = (size_t)n;
            return;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        dead_local_fd = fd;
    } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        dead_local_fd = fd;
    }
}

// Takes the caller's bytes: the chunk the poll found, and while a chunk
// fills its buffer the next, up to KERNEL_LINE_CHUNKS.
static void read_remote(int fd, short revents, KernelReport *report)
{
    int n = line_read_polled(revents, report->remote, KERNEL_READ_CHUNK);
    for (size_t chunk = 1;; chunk++) {
        if (n < 0) {
            report->hung_up = true;
            break;
        }
        report->remote_length += (size_t)n;
        if (n < (int)KERNEL_READ_CHUNK || chunk == KERNEL_LINE_CHUNKS) break;
        n = line_read(report->remote + report->remote_length, KERNEL_READ_CHUNK);
    }
    if (!report->hung_up && !line_carrier_polled()) report->hung_up = true;
    if (report->hung_up) dead_line_fd = fd;
}

void kernel_poll(int wait_ms, KernelReport *report)
{
    report->local_length = report->remote_length = 0;
    report->hung_up = report->signal = false;

    struct pollfd fds[3];
    nfds_t count = 0;
    int local = terminal_input_fd();
    if (local == dead_local_fd) local = -1;
    int remote = line_is_open() ? line_input_fd() : -1;
    if (remote >= 0 && remote == dead_line_fd) {
        report->hung_up = true;   // already gone; not polled again
        remote = -1;
    }
    const int signal_fd = hangup_signal_received() ? -1 : hangup_signal_fd();
    int at_local = -1, at_remote = -1;
    if (local >= 0) fds[at_local = (int)count++] = {local, POLLIN, 0};
    if (remote >= 0) fds[at_remote = (int)count++] = {remote, POLLIN, 0};
    if (signal_fd >= 0) fds[count++] = {signal_fd, POLLIN, 0};

    if (count > 0 || wait_ms != 0) {
        if (poll(count ? fds : nullptr, count, wait_ms) <= 0)
            for (nfds_t i = 0; i < count; i++) fds[i].revents = 0;
    }
    if (at_local >= 0) read_local(local, fds[at_local].revents, report);
    if (at_remote >= 0) read_remote(remote, fds[at_remote].revents, report);
    report->signal = hangup_signal_received();
}
