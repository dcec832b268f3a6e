// The cell the cursor rests on between frames; see cursor_rest.h.
#include "kit/screen/cursor_rest.h"

#include "kit/screen/screen.h"

namespace {

int holds;

bool blank_at(int row, int col, const int *covered)
{
    if (covered && col <= covered[row - 1]) return false;
    return screen_cell(row, col).ch == ' ';
}

}  // namespace

void cursor_rest_hold(void) { ++holds; }

void cursor_rest_release(void)
{
    if (holds > 0) --holds;
}

bool cursor_rest_held(void) { return holds > 0; }

void cursor_rest_position(const int *covered, int *row, int *col)
{
    *row = screen_cursor_row();
    *col = screen_cursor_col();
    if (holds > 0) return;
    for (int r = SCREEN_WINDOW_BOTTOM; r >= SCREEN_WINDOW_TOP; --r)
        for (int c = SCREEN_COLS; c >= 2; --c) {
            if (!blank_at(r, c, covered)) continue;
            if (!blank_at(r, c - 1, covered)) {
                --c;   // the neighbour is no blank: neither cell can be the one
                continue;
            }
            *row = r;
            *col = c;
            return;
        }
}
