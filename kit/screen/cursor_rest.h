// Where the cursor rests once a frame is out.  A client that steps over
// double-byte characters (PCManX with "detect double-byte characters")
// sends a cursor key twice when its cursor stands on one, so a cursor left
// where the last text ended (on the 执 of the operator line, say) turns two
// pages for one key.  Between frames both screens therefore show the
// cursor on a blank cell whose left neighbour is blank too.  An edit field,
// the chat and the name window hold it where the typing goes.  Only what is
// shown moves: the screen's own cursor, where the next text goes, stays.
#pragma once

// Holds the shown cursor at the screen's cursor until released; holds nest.
void cursor_rest_hold(void);
void cursor_rest_release(void);
bool cursor_rest_held(void);

// Where the cursor is shown after a frame: the screen's cursor while held;
// else the first cell of the window, from its bottom right corner leftwards
// and then upwards, that is blank with a blank cell left of it; the
// screen's cursor when no cell is.  covered, when not null, holds for each
// row (index row - 1) how many of its first cells count as not blank (notes
// that the local terminal drew over them).
void cursor_rest_position(const int *covered, int *row, int *col);
