// Start-up notes for the sysop that only the local console shows: what the
// start of the call could not do but went on without (the log that could
// not be opened).  Drawn once on the local terminal alone, on row 23, which
// the program's own screen leaves free, when the program first waits for a
// key, so that its first screen does not wipe the note.  The caller never
// sees it.
#pragma once

// Shows the pending start-up note on the local terminal, once per run.
void console_note_show(void);
