// Records SIGHUP and SIGTERM for the kit's watch; see hangup_signal.h.
#include "kit/line/hangup_signal.h"

#include <csignal>
#include <cstring>

static volatile sig_atomic_t received;

static void record_signal(int) { received = 1; }

void hangup_signals_install(void)
{
    static const int signals[] = {SIGHUP, SIGTERM};
    for (int sig : signals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0) continue;
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
        struct sigaction act;
        memset(&act, 0, sizeof act);
        act.sa_handler = record_signal;
        sigemptyset(&act.sa_mask);
        // No SA_RESTART: a wait in poll or a sleep returns at once, so the
        // watch sees the signal without waiting out its tick.
        sigaction(sig, &act, nullptr);
    }
}

bool hangup_signal_received(void) { return received != 0; }
