// The chat line: the text typed on the current screen row, byte by byte
// with the colour of whoever typed it and whether the byte is the second
// half of a GB2312 character.  It is what the wrap carries to the next row
// and what Backspace takes back, so both work on whole characters.  The
// screen is written through the od_ output calls, so the kit's watch (time
// limit, carrier, status line) goes on while the two talk.
#include "kit/call/chat.h"

#include "kit/line/charset.h"
#include "kit/screen/cursor_rest.h"
#include "kit/odkit.h"
#include "kit/screen/screen.h"
#include "kit/call/takeover.h"

#include <cstring>

namespace {

constexpr int LOG_CHAT_START = 9, LOG_CHAT_END = 10;
constexpr int CHAT_TITLE_ROW = 1;
constexpr int CHAT_FIRST_ROW = 3;
constexpr uint8_t TITLE_ATTR = 0x0B;   // light cyan
constexpr uint8_t BLANK_ATTR = SCREEN_DEFAULT_ATTR;
constexpr unsigned char KEY_ESC = 27, KEY_BS = 8, KEY_DEL = 127, KEY_CR = 13;

const char CHAT_TITLE[] = "【 系统管理员与您交谈 】";

struct ChatLine {
    unsigned char bytes[SCREEN_COLS];
    uint8_t attrs[SCREEN_COLS];
    bool second_half[SCREEN_COLS];
    int length;         // columns used on the row
    bool moved_on;      // the row is full and the cursor already stands below it
    int expect_row, expect_col;   // where the chat left the cursor
};

ChatLine line;
int pending_lead[2];   // first byte of a GB2312 character, per side; -1 none

uint8_t sysop_colour, caller_colour;

uint8_t side_attr(bool remote) { return remote ? caller_colour : sysop_colour; }

void note_cursor(void)
{
    line.expect_row = screen_cursor_row();
    line.expect_col = screen_cursor_col();
}

// Something else wrote on the chat screen (a time warning): its text is not
// part of the line, so the chat goes on from a fresh row.
void resync(void)
{
    if (screen_cursor_row() == line.expect_row && screen_cursor_col() == line.expect_col) return;
    if (screen_cursor_col() != 1) od_disp_str("\r\n");
    line.length = 0;
    line.moved_on = false;
    note_cursor();
}

void new_row(void)
{
    if (!line.moved_on) od_disp_str("\r\n");
    line.length = 0;
    line.moved_on = false;
}

// Writes bytes at the end of the line in attr.  Writing column 80 moves the
// screen's cursor to the next row at once, as the PC screen does.
void put(const unsigned char *bytes, const uint8_t *attrs, int count, bool pair)
{
    for (int i = 0; i < count; i++) {
        od_set_attrib(attrs[i]);
        od_putch(static_cast<char>(bytes[i]));
        line.bytes[line.length] = bytes[i];
        line.attrs[line.length] = attrs[i];
        line.second_half[line.length] = pair && i == 1;
        line.length++;
    }
    if (line.length == SCREEN_COLS) line.moved_on = true;
}

// Blanks the line from column keep + 1 on and leaves the cursor there.
void cut_line(int keep)
{
    const int row = line.moved_on ? screen_cursor_row() - 1 : screen_cursor_row();
    od_set_cursor(row, keep + 1);
    od_set_attrib(BLANK_ATTR);
    for (int col = keep; col < line.length; col++) od_putch(' ');
    od_set_cursor(row, keep + 1);
    line.length = keep;
    line.moved_on = false;
}

// The line has no room for the next character: the word being typed (the
// ASCII letters after the last blank or Chinese character) moves down with
// it, unless the word fills the whole row.
void wrap(void)
{
    int start = line.length;
    while (start > 0 && line.bytes[start - 1] != ' ' && line.bytes[start - 1] < 0x80) start--;
    const int carried = line.length - start;
    if (carried == 0 || start == 0) {
        new_row();
        return;
    }
    unsigned char bytes[SCREEN_COLS];
    uint8_t attrs[SCREEN_COLS];
    memcpy(bytes, line.bytes + start, static_cast<size_t>(carried));
    memcpy(attrs, line.attrs + start, static_cast<size_t>(carried));
    cut_line(start);
    new_row();
    put(bytes, attrs, carried, false);
}

void type_character(const unsigned char *bytes, int count, uint8_t attr)
{
    if (count == 1 && bytes[0] == ' ' && (line.moved_on || line.length + 1 > SCREEN_COLS)) {
        new_row();   // a blank at the edge only ends the row
        return;
    }
    if (line.moved_on || line.length + count > SCREEN_COLS) wrap();
    const uint8_t attrs[2] = {attr, attr};
    put(bytes, attrs, count, count == 2);
}

void backspace(void)
{
    if (line.length == 0) return;
    const int width = line.second_half[line.length - 1] ? 2 : 1;
    cut_line(line.length - width);
}

void begin(void)
{
    memset(&line, 0, sizeof line);
    pending_lead[0] = pending_lead[1] = -1;
    takeover_show_title(CHAT_TITLE_ROW, CHAT_TITLE, TITLE_ATTR);
    od_set_cursor(CHAT_FIRST_ROW, 1);
    note_cursor();
}

}  // namespace

bool chat_key(bool remote, unsigned char byte)
{
    resync();
    int &lead = pending_lead[remote ? 1 : 0];
    if (lead >= 0) {
        const unsigned char pair[2] = {static_cast<unsigned char>(lead), byte};
        lead = -1;
        if (charset_is_gb_trail(byte)) {
            type_character(pair, 2, side_attr(remote));
            note_cursor();
            return true;
        }
        // A first half without its second is dropped; the byte counts alone.
    }
    if (byte == KEY_ESC) {
        if (!remote) return false;   // only the sysop ends the chat
    } else if (byte == KEY_CR) {
        new_row();
    } else if (byte == KEY_BS || byte == KEY_DEL) {
        backspace();
    } else if (charset_is_gb_lead(byte)) {
        lead = byte;
    } else if (byte >= 32 && byte < 127) {
        type_character(&byte, 1, side_attr(remote));
    }
    note_cursor();
    return true;
}

void chat_begin_for_test(void) { begin(); }

void chat_set_colours(uint8_t sysop, uint8_t caller)
{
    sysop_colour = sysop;
    caller_colour = caller;
}

static ScreenSnapshot door_screen;

void chat_start(void)
{
    takeover_screen_save(&door_screen);
    takeover_log(LOG_CHAT_START);
    cursor_rest_hold();   // the cursor shows where the next character goes
    begin();
}

void chat_finish(void)
{
    cursor_rest_release();
    takeover_log(LOG_CHAT_END);
    takeover_screen_restore(&door_screen);
}
