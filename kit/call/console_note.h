// Start-up notes for the sysop that only the local console shows: what the
// start of the call could not do but went on without (the log that could
// not be opened, and what the program's own checks at start found, given
// with od_startup_note).  Each is drawn once on the local terminal alone,
// the first on row 23, which the program's own screen leaves free, the next
// on the rows above, when the program first waits for a key after it came,
// so that the program's first screen does not wipe it.  The caller never
// sees them.
#pragma once

// Shows the start-up notes not shown yet on the local terminal.
void console_note_show(void);
