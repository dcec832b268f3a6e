// The board's hang-up signals.  A board ends a door on hang-up with SIGHUP,
// then SIGTERM (then SIGKILL): both are taken as a lost carrier.  The handler
// only records the signal and wakes whoever waits on hangup_signal_fd; the
// call's loop ends the call, so the end of the call (drop-file write-back,
// log, terminal) runs in the program's own context and never inside a
// handler.
#pragma once

// Installs the recording handler for SIGHUP and SIGTERM.  A signal that the
// board set to be ignored stays ignored.
void hangup_signals_install(void);
// True once SIGHUP or SIGTERM has arrived.
bool hangup_signal_received(void);
// A descriptor that becomes readable when the signal arrives (and stays so),
// for a wait in poll(2) that must not sleep past it; -1 before the handler
// is installed.
int hangup_signal_fd(void);
