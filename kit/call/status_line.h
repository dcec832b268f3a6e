// The local status line: rows 24 and 25 of the local screen, which the kit
// keeps for a two-row summary of the call (caller, location, node, rate,
// security, minutes left, the local keyboard off) in the layout of the chosen personality.  It is
// written into the local cell buffer only; the caller never sees it.  Owns
// the chosen layout and whether the line is running.
#pragma once

// Starts the status line in the named personality ("STANDARD",
// "REMOTEACCESS", "WILDCAT" or "PCBOARD", upper-cased; null, empty or any
// other name gives STANDARD) and draws it.
void status_line_start(const char *personality);
// Redraws rows 24-25 when a value they show has changed (minutes left,
// security, the paging state, ...).  Does nothing while not started.
void status_line_update(void);
// Stops the status line and blanks rows 24-25, so that the whole screen is
// plain again for the end of the call.
void status_line_stop(void);
