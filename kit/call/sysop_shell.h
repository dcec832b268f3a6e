// The sysop's shell: the caller is told that the sysop has stepped out, the
// local terminal goes back to its normal mode and the sysop's shell ($SHELL,
// else /bin/sh) runs on it in the door's current directory.  The door stays
// in memory meanwhile.  While the shell runs the caller's line is watched:
// the caller's keys are thrown away, and a hang-up is reported once the
// shell has returned (the call's loop then ends the call as a lost
// carrier).  Afterwards raw mode and the door's screen come back on both
// sides.
#pragma once

// Runs one shell (entries 6 and 7 of the log).  Returns false when the
// caller hung up meanwhile.
bool sysop_shell_run(void);
