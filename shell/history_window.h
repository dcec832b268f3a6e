// The level history window: the key H on the main screen shows the notices
// of the user under the selection bar over the page table, pages through
// them, shows the one under its bar whole, and gives the page table back
// as it was.
#pragma once

// Shows the level history of the user under the selection bar until ESC or
// H (Up and Down move the window's bar, Enter shows its notice whole until
// ESC); then draws the page table and the selection bar again.  Nothing is
// shown when the bar's record is no longer in the user file.
void Show_Level_History(void);
