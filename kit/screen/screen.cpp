// The local screen's cell buffer and its PC text-screen behaviour: where a
// byte lands, how the cursor moves, when the window scrolls.
#include "kit/screen/screen.h"

#include <cstddef>
#include <cstring>

namespace {

ODCell cells[SCREEN_ROWS][SCREEN_COLS];
bool changed[SCREEN_ROWS][SCREEN_COLS];
bool row_changed[SCREEN_ROWS];   // some cell of the row changed
int cursor_row = 1;
int cursor_col = 1;
uint8_t current_attr = SCREEN_DEFAULT_ATTR;

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void set_cell(int row, int col, uint8_t ch, uint8_t attr)
{
    ODCell &c = cells[row - 1][col - 1];
    if (c.ch == ch && c.attr == attr) return;
    c.ch = ch;
    c.attr = attr;
    changed[row - 1][col - 1] = true;
    row_changed[row - 1] = true;
}

void blank_row(int row, uint8_t attr)
{
    for (int col = 1; col <= SCREEN_COLS; ++col) set_cell(row, col, ' ', attr);
}

// Moves the window's rows up by one and blanks its last row.
void scroll_window(void)
{
    for (int row = SCREEN_WINDOW_TOP; row < SCREEN_WINDOW_BOTTOM; ++row)
        for (int col = 1; col <= SCREEN_COLS; ++col) {
            const ODCell &below = cells[row][col - 1];
            set_cell(row, col, below.ch, below.attr);
        }
    blank_row(SCREEN_WINDOW_BOTTOM, current_attr);
}

// One row down; returns true when that scrolled the window.
bool line_feed(void)
{
    if (cursor_row >= SCREEN_WINDOW_BOTTOM) {
        scroll_window();
        return true;
    }
    ++cursor_row;
    return false;
}

// The byte a cell stores for each byte written: a control byte would be a
// command to the terminals that show the cell (0x80 to 0x9F on an 8-bit
// terminal, 0x9B its CSI), so it is stored as a visible stand-in; so are
// 0xA0 and 0xFF, which are part of no GB2312 character.
struct StoredBytes {
    uint8_t of[256];
    constexpr StoredBytes() : of()
    {
        for (int b = 0; b < 256; ++b)
            of[b] = (b < 32 || b == 127 || (b >= 0x80 && b <= 0xA0) || b == 0xFF) ? '?' : static_cast<uint8_t>(b);
    }
};
constexpr StoredBytes kStored;

// Moves the cursor on by n columns after text, wrapping after column 80
// as the PC screen does (and scrolling on the window's last row); returns
// the SCREEN_PUT_... bits.
int advance_cursor(int n)
{
    int result = SCREEN_PUT_STORED;
    cursor_col += n;
    if (cursor_col > SCREEN_COLS) {
        cursor_col = 1;
        if (line_feed()) result |= SCREEN_PUT_SCROLLED;
    }
    return result;
}

}  // namespace

void screen_reset(void)
{
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        for (int col = 1; col <= SCREEN_COLS; ++col) {
            cells[row - 1][col - 1] = ODCell{' ', SCREEN_DEFAULT_ATTR};
            changed[row - 1][col - 1] = true;
        }
    for (bool &r : row_changed) r = true;
    cursor_row = cursor_col = 1;
    current_attr = SCREEN_DEFAULT_ATTR;
}

void screen_clear(void)
{
    for (int row = SCREEN_WINDOW_TOP; row <= SCREEN_WINDOW_BOTTOM; ++row)
        blank_row(row, current_attr);
    cursor_row = SCREEN_WINDOW_TOP;
    cursor_col = 1;
}

void screen_set_attr(uint8_t attr) { current_attr = attr; }
uint8_t screen_attr(void) { return current_attr; }

void screen_set_cursor(int row, int col)
{
    cursor_row = clamp(row, SCREEN_WINDOW_TOP, SCREEN_WINDOW_BOTTOM);
    cursor_col = clamp(col, 1, SCREEN_COLS);
}

int screen_cursor_row(void) { return cursor_row; }
int screen_cursor_col(void) { return cursor_col; }

int screen_put(uint8_t byte)
{
    switch (byte) {
    case '\r': cursor_col = 1; return 0;
    case '\n': return line_feed() ? SCREEN_PUT_SCROLLED : 0;
    case '\b': if (cursor_col > 1) --cursor_col; return 0;
    case 7: return 0;
    default: break;
    }
    set_cell(cursor_row, cursor_col, kStored.of[byte], current_attr);
    return advance_cursor(1);
}

size_t screen_put_run(const uint8_t *bytes, size_t length, uint8_t *stored, int *result)
{
    const size_t room = static_cast<size_t>(SCREEN_COLS - cursor_col + 1);
    const size_t n = length < room ? length : room;
    // A cell compared and written as one 16-bit word: byte, then attribute.
    static_assert(sizeof(ODCell) == 2 && offsetof(ODCell, attr) == 1);
    const uint16_t attr_bits = static_cast<uint16_t>(current_attr << 8);
    ODCell *cell = &cells[cursor_row - 1][cursor_col - 1];
    bool *mark = &changed[cursor_row - 1][cursor_col - 1];
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = kStored.of[bytes[i]];
        stored[i] = b;
        const uint16_t want = static_cast<uint16_t>(b | attr_bits);
        uint16_t have;
        std::memcpy(&have, &cell[i], sizeof have);
        if (have == want) continue;
        std::memcpy(&cell[i], &want, sizeof want);
        mark[i] = true;
        any = true;
    }
    if (any) row_changed[cursor_row - 1] = true;
    *result = n > 0 ? advance_cursor(static_cast<int>(n)) : 0;
    return n;
}

void screen_write_cells(int row, int col, const char *bytes, size_t length, uint8_t attr)
{
    if (row < 1 || row > SCREEN_ROWS || col < 1) return;
    for (size_t i = 0; i < length && col + static_cast<int>(i) <= SCREEN_COLS; ++i) {
        uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (b < 32 || b == 127) b = '?';
        set_cell(row, col + static_cast<int>(i), b, attr);
    }
}

const ODCell &screen_cell(int row, int col)
{
    return cells[clamp(row, 1, SCREEN_ROWS) - 1][clamp(col, 1, SCREEN_COLS) - 1];
}

const ODCell *screen_row_cells(int row) { return cells[clamp(row, 1, SCREEN_ROWS) - 1]; }

void screen_save(ScreenSnapshot *snapshot)
{
    std::memcpy(snapshot->cells, cells, sizeof snapshot->cells);
    snapshot->row = cursor_row;
    snapshot->col = cursor_col;
    snapshot->attr = current_attr;
}

void screen_restore(const ScreenSnapshot *snapshot)
{
    for (int row = SCREEN_WINDOW_TOP; row <= SCREEN_WINDOW_BOTTOM; ++row)
        for (int col = 1; col <= SCREEN_COLS; ++col) {
            const ODCell &c = snapshot->cells[row - 1][col - 1];
            set_cell(row, col, c.ch, c.attr);
        }
    cursor_row = snapshot->row;
    cursor_col = snapshot->col;
    current_attr = snapshot->attr;
}

bool screen_changed(int row, int col)
{
    return changed[clamp(row, 1, SCREEN_ROWS) - 1][clamp(col, 1, SCREEN_COLS) - 1];
}

bool screen_row_changed(int row) { return row_changed[clamp(row, 1, SCREEN_ROWS) - 1]; }

const bool *screen_row_changes(int row) { return changed[clamp(row, 1, SCREEN_ROWS) - 1]; }

void screen_mark_all_changed(void)
{
    for (auto &row : changed)
        for (bool &c : row) c = true;
    for (bool &r : row_changed) r = true;
}

void screen_clear_changes(void)
{
    std::memset(changed, 0, sizeof changed);
    std::memset(row_changed, 0, sizeof row_changed);
}

// The screen starts blank in the default attribute, before any kit call.
static const bool screen_ready = (screen_reset(), true);
