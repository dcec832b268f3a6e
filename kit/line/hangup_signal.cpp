// Records SIGHUP and SIGTERM for the call's loop; see hangup_signal.h.  The
// handler writes one byte into a pipe of its own (the self-pipe), so that a
// signal that arrives just before a wait in poll(2) still ends the wait.
#include "kit/line/hangup_signal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

static volatile sig_atomic_t received;
static int wake_pipe[2] = {-1, -1};

static void record_signal(int)
{
    const int saved = errno;
    received = 1;
    if (wake_pipe[1] >= 0) {
        const char byte = 1;
        // Once the pipe holds a byte it is readable for good; a full pipe
        // needs no more.
        if (write(wake_pipe[1], &byte, 1) < 0) { /* full already */ }
    }
    errno = saved;
}

void hangup_signals_install(void)
{
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    static const int signals[] = {SIGHUP, SIGTERM};
    for (int sig : signals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0) continue;
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
        struct sigaction act;
        memset(&act, 0, sizeof act);
        act.sa_handler = record_signal;
        sigemptyset(&act.sa_mask);
        // No SA_RESTART: a sleep returns at once, so a plain wait sees the
        // signal without waiting out its time.
        sigaction(sig, &act, nullptr);
    }
}

bool hangup_signal_received(void) { return received != 0; }

int hangup_signal_fd(void) { return wake_pipe[0]; }
