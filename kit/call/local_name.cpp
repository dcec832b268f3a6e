// The name window of local mode: when the door is started locally without a
// user name, the operator types the name he is to be known by.  The preset
// (the sysop's name) is replaced by a first printable key and edited by a
// first Backspace; only the byte values 32 to 127 can be typed.
#include "kit/call/local_name.h"

#include "kit/board/dropfile.h"

#include "kit/odkit.h"
#include "kit/screen/cursor_rest.h"
#include "kit/screen/screen.h"
#include "kit/screen/terminal.h"

#include <cstring>

constexpr int TOP = 8, BOTTOM = 15, LEFT = 10, RIGHT = 70;
constexpr int TEXT_COL = 12;
constexpr int FIELD_ROW = 14, FIELD_COL = 23;
constexpr size_t FIELD_WIDTH = 35;
constexpr int WINDOW_ATTR = 0x19;   // light blue on blue
constexpr char FILLER = '.';
constexpr char KEY_BACKSPACE = 8;

static const char *const explanation[] = {
    "This program has been started in local mode,",
    "independently of a BBS system. When operating in this",
    "mode, you may specify what name you should be known to",
    "the program by.",
};

// One row of the frame: left corner or side, fill, right corner or side.
static void frame_row(int row, char edge, char fill)
{
    char text[RIGHT - LEFT + 2];
    memset(text, fill, sizeof text - 1);
    text[0] = edge;
    text[RIGHT - LEFT] = edge;
    text[sizeof text - 1] = 0;
    od_set_cursor(row, LEFT);
    od_disp_str(text);
}

static void draw_window(void)
{
    od_set_attrib(WINDOW_ATTR);
    frame_row(TOP, '+', '-');
    for (int row = TOP + 1; row < BOTTOM; row++) frame_row(row, '|', ' ');
    frame_row(BOTTOM, '+', '-');

    // The program's name stands centred in the top edge.
    char title[sizeof od_control.od_prog_name + 2];
    size_t n = strnlen(od_control.od_prog_name, sizeof od_control.od_prog_name - 1);
    if (n > 0) {
        title[0] = ' ';
        memcpy(title + 1, od_control.od_prog_name, n);
        title[n + 1] = ' ';
        title[n + 2] = 0;
        int inner = RIGHT - LEFT - 1;
        int width = static_cast<int>(n) + 2;
        od_set_cursor(TOP, LEFT + 1 + (width < inner ? (inner - width) / 2 : 0));
        od_disp_str(title);
    }
    for (int i = 0; i < 4; i++) {
        od_set_cursor(TOP + 1 + i, TEXT_COL);
        od_disp_str(explanation[i]);
    }
    od_set_cursor(FIELD_ROW, TEXT_COL);
    od_disp_str("Your name:");
}

static void draw_field(const char *text, size_t length)
{
    char shown[FIELD_WIDTH + 1];
    memcpy(shown, text, length);
    memset(shown + length, FILLER, FIELD_WIDTH - length);
    shown[FIELD_WIDTH] = 0;
    od_set_cursor(FIELD_ROW, FIELD_COL);
    od_disp_str(shown);
    od_set_cursor(FIELD_ROW, FIELD_COL + static_cast<int>(length));
}

// What the window covers, kept while it is open.
struct SavedArea {
    ODCell cells[BOTTOM - TOP + 1][RIGHT - LEFT + 1];
    int row, col;
    uint8_t attr;
};
static SavedArea saved;

static void save_area(void)
{
    for (int row = TOP; row <= BOTTOM; row++)
        for (int col = LEFT; col <= RIGHT; col++) saved.cells[row - TOP][col - LEFT] = screen_cell(row, col);
    saved.row = screen_cursor_row();
    saved.col = screen_cursor_col();
    saved.attr = screen_attr();
}

// Puts back the cells under the window, cell by cell in their own
// attributes; the window exists only in local mode, so only the local
// screen needs it.
static void restore_area(void)
{
    for (int row = TOP; row <= BOTTOM; row++)
        for (int col = LEFT; col <= RIGHT; col++) {
            const ODCell &cell = saved.cells[row - TOP][col - LEFT];
            char byte = static_cast<char>(cell.ch);
            screen_write_cells(row, col, &byte, 1, cell.attr);
        }
    od_set_attrib(saved.attr);
    od_set_cursor(saved.row, saved.col);
}

void dropfile_local_name_window(void)
{
    if (!dropfile_name_window_wanted) return;
    dropfile_name_window_wanted = false;
    // Nobody could type a name without a local keyboard: the preset stands.
    if (terminal_input_fd() < 0) return;

    char name[FIELD_WIDTH + 1];
    size_t length = strnlen(od_control.user_name, FIELD_WIDTH);
    memcpy(name, od_control.user_name, length);

    save_area();
    cursor_rest_hold();   // the cursor shows where the name is typed
    draw_window();
    draw_field(name, length);
    bool first = true;
    for (;;) {
        tODInputEvent event;
        if (!od_get_input(&event, OD_NO_TIMEOUT, GETIN_NORMAL)) break;
        bool was_first = first;
        first = false;
        if (event.EventType != EVENT_CHARACTER) continue;
        unsigned char key = static_cast<unsigned char>(event.chKeyPress);
        if (key == '\r' || key == '\n') break;
        if (key == KEY_BACKSPACE) {
            if (length > 0) length--;
        } else if (key >= 32 && key <= 127) {
            if (was_first) length = 0;
            if (length < FIELD_WIDTH) name[length++] = static_cast<char>(key);
        } else {
            continue;
        }
        draw_field(name, length);
    }
    name[length] = 0;
    memcpy(od_control.user_name, name, length + 1);
    restore_area();
    cursor_rest_release();
}
