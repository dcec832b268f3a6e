// The local screen: an 80x25 PC text screen held as cells (byte and
// attribute), with the cursor, the current attribute and the door's window
// (rows 1 to 23) in which text wraps and scrolls.  Rows 24 and 25 lie
// outside the window and belong to the status line.  Every cell carries a
// "changed" mark that the terminal drawer clears once it has drawn the cell.
#pragma once

#include <cstddef>
#include <cstdint>

struct ODCell {
    uint8_t ch;
    uint8_t attr;
};

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_WINDOW_TOP = 1;
constexpr int SCREEN_WINDOW_BOTTOM = 23;
constexpr uint8_t SCREEN_DEFAULT_ATTR = 0x07;   // light grey on black

// Results of screen_put, as bits.
constexpr int SCREEN_PUT_STORED = 1;     // a cell was written at the old cursor
constexpr int SCREEN_PUT_SCROLLED = 2;   // the window scrolled up one row

// Blank screen in the default attribute, cursor at 1,1, every cell changed.
void screen_reset(void);
// Clears the window with the current attribute (as a BIOS clear with the
// current colour does) and puts the cursor at 1,1.  Rows 24-25 stay.
void screen_clear(void);

void screen_set_attr(uint8_t attr);
uint8_t screen_attr(void);
// Moves the cursor; the caller keeps row and col inside the screen.  Rows
// below the window are taken as its last row.
void screen_set_cursor(int row, int col);
int screen_cursor_row(void);
int screen_cursor_col(void);

// Writes one byte as a PC teletype does: CR to column 1, LF one row down
// (same column), BS one column left, BEL nothing; any other byte is stored
// at the cursor in the current attribute (control bytes, 0x80 to 0xA0 and
// 0xFF as '?') and the cursor moves on, wrapping after column 80 and
// scrolling the window at its last row.  Returns SCREEN_PUT_... bits.
int screen_put(uint8_t byte);
// Writes a run of text bytes (none of CR, LF, BS, BEL) as screen_put writes
// each, but only as far as the end of the cursor's row: the cells from the
// cursor on take the bytes in the current attribute, stored gets the bytes
// the cells now hold (the stand-ins in place of control bytes), and the
// cursor moves on behind them, wrapping and scrolling as screen_put does.
// Returns how many bytes it took (all of them when they fit the row) and
// sets *result to the SCREEN_PUT_... bits.
size_t screen_put_run(const uint8_t *bytes, size_t length, uint8_t *stored, int *result);

// Writes bytes straight into cells of any row, without moving the cursor or
// wrapping (for the status line).  Text past column 80 is dropped.
void screen_write_cells(int row, int col, const char *bytes, size_t length, uint8_t attr);

// Read-only view of one cell, rows and columns from 1 (clamped).
const ODCell &screen_cell(int row, int col);
// The 80 cells of a row (clamped), for drawers that walk a row.
const ODCell *screen_row_cells(int row);

// The door's window (rows 1 to 23) with its cursor and attribute, kept
// while the kit shows a screen of its own (the sysop's chat, the shell).
struct ScreenSnapshot {
    ODCell cells[SCREEN_WINDOW_BOTTOM][SCREEN_COLS];
    int row, col;
    uint8_t attr;
};
void screen_save(ScreenSnapshot *snapshot);
// Puts the window back as it was saved; cells that differ are marked
// changed.  Rows 24 and 25 stay as they are.
void screen_restore(const ScreenSnapshot *snapshot);
bool screen_changed(int row, int col);
// Whether any cell of the row changed, and the row's 80 changed marks.
bool screen_row_changed(int row);
const bool *screen_row_changes(int row);
void screen_mark_all_changed(void);
void screen_clear_changes(void);
