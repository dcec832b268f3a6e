// The remote encoder.  It follows the caller's terminal closely enough to
// leave out every code that would change nothing: the cursor is known after
// each byte sent, except after column 80, where terminals differ (a PC
// screen has moved to the next row, a VT-style terminal waits in a pending
// wrap), so the next text there is positioned explicitly.
#include "kit/screen/encode.h"

#include "kit/screen/screen.h"

#include <cstring>

namespace {

constexpr char ESC = 27;
constexpr uint8_t AVT_COMMAND = 22;   // ^V
constexpr uint8_t AVT_REPEAT = 25;    // ^Y
constexpr uint8_t AVT_CLEAR = 12;     // ^L
constexpr uint8_t AVT_SET_ATTR = 1;
constexpr uint8_t AVT_BLINK_ON = 2;
constexpr uint8_t AVT_RIGHT = 6;
constexpr uint8_t AVT_CLEAR_EOL = 7;
constexpr uint8_t AVT_GOTO = 8;
constexpr uint8_t AVT_CLEAR_ATTR = 3;  // attribute an AVATAR clear leaves
constexpr int AVT_MIN_REPEAT = 4;      // ^Y c n pays off from 4 bytes on
constexpr int AVT_MAX_REPEAT = 255;

// PC colour number (BGR order) to ANSI colour number (RGB order).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

EncodeSink sink;
EncodeMode mode = ENCODE_PLAIN;
char buffer[ENCODE_BUFFER_SIZE];
size_t used;

// What the caller's terminal shows: row 0 is an unknown cursor, -1 an
// unknown attribute.
int remote_row, remote_col;
int remote_attr = -1;
bool repaint_pending;

// AVATAR: a run of the same byte in the same attribute on one row, held
// back so that it can go out as one ^Y code.
uint8_t run_byte, run_attr;
int run_row, run_col, run_len;

void append(const void *data, size_t length)
{
    if (used + length > sizeof buffer) encode_flush();
    std::memcpy(buffer + used, data, length);
    used += length;
}

void append_byte(uint8_t b) { append(&b, 1); }

// Text fills the buffer to its last byte before it goes out, as it did
// when text came one byte at a time; codes go out whole (append).
// Returns false when the buffer filled and went to the sink before all of
// text was in: the caller's terminal may then have been sent other output
// meanwhile (the sink may run the kit's watch), and the rest of text
// needs its cursor and colour checked again.
bool append_text(const uint8_t *text, size_t length, size_t *taken)
{
    size_t room = sizeof buffer - used;
    if (room == 0) {
        encode_flush();
        *taken = 0;
        return false;
    }
    const size_t n = length < room ? length : room;
    std::memcpy(buffer + used, text, n);
    used += n;
    *taken = n;
    return n == length;
}

// Writes value in decimal into out (at most 11 bytes); returns its length.
size_t put_decimal(int value, char *out)
{
    // Rows, columns, colours and moves: one or two digits.
    if (value >= 0 && value < 100) {
        if (value < 10) {
            out[0] = static_cast<char>('0' + value);
            return 1;
        }
        out[0] = static_cast<char>('0' + value / 10);
        out[1] = static_cast<char>('0' + value % 10);
        return 2;
    }
    size_t n = 0;
    unsigned magnitude = static_cast<unsigned>(value);
    if (value < 0) {
        out[n++] = '-';
        magnitude = 0u - magnitude;
    }
    char digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    while (count > 0) out[n++] = digits[--count];
    return n;
}

// The cursor after n bytes of text written from the remote cursor.
void advance(int n)
{
    if (remote_row == 0) return;
    if (remote_col + n > SCREEN_COLS) remote_row = 0;   // wrap state unknown
    else remote_col += n;
}

void flush_run(void)
{
    const int len = run_len;
    if (len == 0) return;
    run_len = 0;   // before append, which may flush the buffer and come back here
    if (len >= AVT_MIN_REPEAT) {
        const uint8_t code[3] = {AVT_REPEAT, run_byte, static_cast<uint8_t>(len)};
        append(code, sizeof code);
    } else {
        const uint8_t bytes[AVT_MIN_REPEAT] = {run_byte, run_byte, run_byte, run_byte};
        for (size_t done = 0, n = 0; done < static_cast<size_t>(len); done += n)
            append_text(bytes + done, static_cast<size_t>(len) - done, &n);
    }
    advance(len);
}

// Writes into out the cheapest code that takes a known cursor from the
// remote position to row, col using relative moves; returns its length, or
// 0 when no relative move is cheap (or safe) enough.
size_t relative_move(int row, int col, char *out)
{
    if (remote_row == 0) return 0;
    if (row == remote_row) {
        int d = col - remote_col;
        if (col == 1) { out[0] = '\r'; return 1; }
        if (d < 0 && d >= -3) {
            for (int i = 0; i < -d; ++i) out[i] = '\b';
            return static_cast<size_t>(-d);
        }
        if (d > 0 && mode == ENCODE_ANSI) {
            size_t n = 0;
            out[n++] = ESC;
            out[n++] = '[';
            if (d > 1) n += put_decimal(d, out + n);
            out[n++] = 'C';
            return n;
        }
        if (d > 0 && d <= 2 && mode == ENCODE_AVATAR) {
            for (int i = 0; i < d; ++i) {
                out[2 * i] = static_cast<char>(AVT_COMMAND);
                out[2 * i + 1] = static_cast<char>(AVT_RIGHT);
            }
            return static_cast<size_t>(2 * d);
        }
        return 0;
    }
    // A line feed inside the window never scrolls the caller's screen.
    if (row == remote_row + 1 && col == 1 && row <= SCREEN_WINDOW_BOTTOM) {
        out[0] = '\r';
        out[1] = '\n';
        return 2;
    }
    return 0;
}

void move_to(int row, int col)
{
    if (remote_row == row && remote_col == col) return;
    char absolute[ENCODE_CUP_MAX];
    size_t absolute_len;
    if (mode == ENCODE_AVATAR) {
        absolute[0] = static_cast<char>(AVT_COMMAND);
        absolute[1] = static_cast<char>(AVT_GOTO);
        absolute[2] = static_cast<char>(row);
        absolute[3] = static_cast<char>(col);
        absolute_len = 4;
    } else {
        absolute_len = encode_cup(row, col, absolute);
    }
    char relative[ENCODE_CUP_MAX];
    size_t relative_len = relative_move(row, col, relative);
    if (relative_len > 0 && relative_len < absolute_len) append(relative, relative_len);
    else append(absolute, absolute_len);
    remote_row = row;
    remote_col = col;
}

void set_attr(uint8_t attr)
{
    if (remote_attr == attr) return;
    if (mode == ENCODE_AVATAR) {
        const uint8_t code[3] = {AVT_COMMAND, AVT_SET_ATTR, static_cast<uint8_t>(attr & 0x7F)};
        append(code, sizeof code);
        if (attr & 0x80) {
            const uint8_t blink[2] = {AVT_COMMAND, AVT_BLINK_ON};
            append(blink, sizeof blink);
        }
    } else {
        char code[ENCODE_SGR_MAX];
        append(code, encode_sgr(remote_attr, attr, false, code));
    }
    remote_attr = attr;
}

// Sends the whole window again from the local screen, each row in runs of
// one attribute.
void repaint_window(void)
{
    repaint_pending = false;
    for (int row = SCREEN_WINDOW_TOP; row <= SCREEN_WINDOW_BOTTOM; ++row) {
        const ODCell *cells = screen_row_cells(row);
        uint8_t text[SCREEN_COLS];
        for (int col = 0; col < SCREEN_COLS;) {
            const uint8_t attr = cells[col].attr;
            int end = col;
            for (; end < SCREEN_COLS && cells[end].attr == attr; ++end) text[end] = cells[end].ch;
            encode_put_run(row, col + 1, attr, text + col, static_cast<size_t>(end - col));
            col = end;
        }
    }
}

// AVATAR text: a run of the same byte in one attribute is held back (it
// may go on in the next call) and goes out as one ^Y code when it is long
// enough.
void put_avatar_run(int row, int col, uint8_t attr, const uint8_t *bytes, size_t length)
{
    for (size_t i = 0; i < length;) {
        const uint8_t b = bytes[i];
        size_t end = i + 1;
        while (end < length && bytes[end] == b) ++end;
        const int at = col + static_cast<int>(i);
        if (run_len > 0 && b == run_byte && attr == run_attr && row == run_row && at == run_col + run_len) {
            const size_t more = end - i < static_cast<size_t>(AVT_MAX_REPEAT - run_len)
                                    ? end - i : static_cast<size_t>(AVT_MAX_REPEAT - run_len);
            run_len += static_cast<int>(more);
            i += more;
            if (i == end) continue;
        }
        flush_run();
        move_to(row, col + static_cast<int>(i));
        set_attr(attr);
        const size_t held = end - i < static_cast<size_t>(AVT_MAX_REPEAT) ? end - i : static_cast<size_t>(AVT_MAX_REPEAT);
        run_byte = b;
        run_attr = attr;
        run_row = row;
        run_col = col + static_cast<int>(i);
        run_len = static_cast<int>(held);
        i += held;
    }
}

}  // namespace

void encode_set_sink(EncodeSink new_sink) { sink = new_sink; }
EncodeSink encode_sink(void) { return sink; }

void encode_start(EncodeMode new_mode)
{
    flush_run();
    mode = new_mode;
    remote_row = remote_col = 0;
    remote_attr = -1;
    repaint_pending = false;
}

EncodeMode encode_mode(void) { return mode; }

void encode_put(int row, int col, uint8_t attr, uint8_t byte) { encode_put_run(row, col, attr, &byte, 1); }

void encode_put_run(int row, int col, uint8_t attr, const uint8_t *bytes, size_t length)
{
    if (length == 0) return;
    size_t taken;
    if (mode == ENCODE_PLAIN) {
        for (size_t done = 0; done < length; done += taken) append_text(bytes + done, length - done, &taken);
        return;
    }
    if (repaint_pending && row >= SCREEN_WINDOW_TOP && row <= SCREEN_WINDOW_BOTTOM) return;
    if (mode == ENCODE_AVATAR) {
        put_avatar_run(row, col, attr, bytes, length);
        return;
    }
    flush_run();
    // One cursor move and one colour change for the run; they are checked
    // again only when the buffer went out in between.
    for (size_t done = 0;; ) {
        move_to(row, col + static_cast<int>(done));
        set_attr(attr);
        const bool whole = append_text(bytes + done, length - done, &taken);
        advance(static_cast<int>(taken));
        done += taken;
        if (whole) return;
    }
}

void encode_raw(uint8_t byte)
{
    flush_run();
    append_byte(byte);
    if (byte != 7) remote_row = 0;   // anything but a bell may move the cursor
}

void encode_clear(uint8_t attr)
{
    flush_run();
    repaint_pending = false;
    if (mode == ENCODE_PLAIN) {
        append_byte(AVT_CLEAR);   // a form feed
        return;
    }
    if (mode == ENCODE_ANSI) {
        // The erase fills with the current background, so set it first.
        set_attr(attr);
        const char code[] = {ESC, '[', '2', 'J', ESC, '[', 'H'};
        append(code, sizeof code);
        remote_row = remote_col = 1;
        return;
    }
    append_byte(AVT_CLEAR);
    remote_attr = AVT_CLEAR_ATTR;
    remote_row = remote_col = 1;
    // An AVATAR clear leaves cyan on black; where the local clear left a
    // different background, paint the window's rows in it.
    if (((attr ^ AVT_CLEAR_ATTR) & 0x70) != 0) {
        set_attr(attr);
        for (int row = SCREEN_WINDOW_TOP; row <= SCREEN_WINDOW_BOTTOM; ++row) {
            move_to(row, 1);
            const uint8_t code[2] = {AVT_COMMAND, AVT_CLEAR_EOL};
            append(code, sizeof code);
        }
    }
}

void encode_window_scrolled(void)
{
    flush_run();
    if (mode != ENCODE_PLAIN) repaint_pending = true;
}

void encode_cursor(int row, int col)
{
    if (mode == ENCODE_PLAIN) return;
    flush_run();
    if (repaint_pending) {
        repaint_window();
        flush_run();
    }
    move_to(row, col);
}

void encode_end_screen(void)
{
    flush_run();
    if (mode == ENCODE_ANSI) {
        const char code[] = {ESC, '[', '0', 'm'};
        append(code, sizeof code);
        remote_attr = 7;
    } else if (mode == ENCODE_AVATAR) {
        set_attr(7);
    }
    if (mode != ENCODE_PLAIN) move_to(SCREEN_WINDOW_BOTTOM, 1);
    append("\r\n", 2);
    remote_row = 0;   // below the window: wherever the terminal put it
}

void encode_flush(void)
{
    flush_run();
    if (used == 0) return;
    // The sink may wait for a slow line and run the kit's watch, whose own
    // output comes back here: hand over a copy, so the buffer is free.
    char out[ENCODE_BUFFER_SIZE];
    const size_t n = used;
    std::memcpy(out, buffer, n);
    used = 0;
    if (sink) sink(out, n);
}

size_t encode_pending(void) { return used; }

size_t encode_sgr(int from_attr, uint8_t to_attr, bool bright_90, char *out)
{
    if (bright_90) {
        to_attr &= 0x7F;
        if (from_attr >= 0) from_attr &= 0x7F;
    }
    if (from_attr == to_attr) return 0;
    const int fg = to_attr & 0x07, bg = (to_attr >> 4) & 0x07;
    const bool bright = to_attr & 0x08, blink = to_attr & 0x80;
    bool reset = from_attr < 0;
    // Bold and blink can only be turned off with a full reset.
    if (!bright_90 && !reset &&
        (((from_attr & 0x08) && !bright) || ((from_attr & 0x80) && !blink)))
        reset = true;

    // After a reset both colours are set explicitly: SGR 0 leaves the
    // terminal's own default colours, which need not be light grey on black
    // (xterm's are black on white).
    int parts[6];
    int n = 0;
    if (reset) parts[n++] = 0;
    if (!bright_90) {
        if (bright && (reset || !(from_attr & 0x08))) parts[n++] = 1;
        if (blink && (reset || !(from_attr & 0x80))) parts[n++] = 5;
        if (reset || fg != (from_attr & 0x07)) parts[n++] = 30 + kPcToAnsi[fg];
    } else {
        const int fg_now = to_attr & 0x0F;
        if (reset || fg_now != (from_attr & 0x0F)) parts[n++] = (bright ? 90 : 30) + kPcToAnsi[fg];
    }
    if (reset || bg != ((from_attr >> 4) & 0x07)) parts[n++] = 40 + kPcToAnsi[bg];

    size_t len = 0;
    out[len++] = ESC;
    out[len++] = '[';
    for (int i = 0; i < n; ++i) {
        if (i > 0) out[len++] = ';';
        len += put_decimal(parts[i], out + len);
    }
    out[len++] = 'm';
    return len;
}

size_t encode_cup(int row, int col, char *out)
{
    size_t n = 0;
    out[n++] = ESC;
    out[n++] = '[';
    if (row != 1) n += put_decimal(row, out + n);
    if (col != 1) {
        out[n++] = ';';
        n += put_decimal(col, out + n);
    }
    out[n++] = 'H';
    return n;
}
