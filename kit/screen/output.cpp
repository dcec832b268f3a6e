// The od_... output operations: each one changes the local screen's cells
// and tells the remote encoder, so that both screens show the same.  Each
// runs the kit's watch first (the hook the call set at start: keys,
// carrier, time limit), as every kit call does; once the watch has found an
// end of the call due, output does nothing more, so a call whose time is
// already used up shows nothing from its first output on.  The
// caller's bytes are buffered and sent in large writes by od_flush_output
// (run by the kernel before it waits, and at the end of the call) or when
// the buffer fills.
#include "kit/screen/output.h"

#include "kit/screen/caller_charset.h"
#include "kit/screen/cursor_rest.h"
#include "kit/screen/encode.h"
#include "kit/line/line.h"
#include "kit/odkit.h"
#include "kit/screen/screen.h"
#include "kit/screen/terminal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t PRINTF_BUFFER_SIZE = 1024;
constexpr int TAB_WIDTH = 8;

bool (*watch_hook)(void);

// True when the output is to go ahead.
bool run_watch(void) { return !watch_hook || watch_hook(); }

void send_to_line(const void *data, size_t length) { caller_send(data, length); }

// The caller's terminal, as output_configure set it.
EncodeMode caller_mode = ENCODE_PLAIN;
bool caller_clears = false;

EncodeMode wanted_mode(void) { return caller_mode; }

void sync_mode(void)
{
    // The line is the sink unless another one (a test's) was installed.
    if (!encode_sink()) encode_set_sink(send_to_line);
    if (encode_mode() != wanted_mode()) encode_start(wanted_mode());
}

// Cursor and colour calls need ANSI or AVATAR; without them they change
// nothing, on the local screen either.
bool graphics_or_error(void)
{
    if (wanted_mode() != ENCODE_PLAIN) return true;
    od_control.od_error = ERR_NOGRAPHICS;
    return false;
}

// Text bytes from the cursor on, in runs that end at the end of a row: the
// cells take each run at once, and the encoder gets it as one run.
void put_run(const uint8_t *bytes, size_t length)
{
    while (length > 0) {
        const int row = screen_cursor_row(), col = screen_cursor_col();
        const uint8_t attr = screen_attr();
        uint8_t stored[SCREEN_COLS];
        int result = 0;
        const size_t taken = screen_put_run(bytes, length, stored, &result);
        if (encode_mode() == ENCODE_PLAIN) {
            // A plain terminal gets the text as it is, with the same
            // stand-ins as the local screen for control bytes.
            encode_put_run(row, col, attr, stored, taken);
        } else {
            // A run that filled the window's last cell scrolled the window:
            // that cell has moved up, and the window redraw sends it.
            const bool scrolled = result & SCREEN_PUT_SCROLLED;
            encode_put_run(row, col, attr, stored, scrolled ? taken - 1 : taken);
            if (scrolled) encode_window_scrolled();
        }
        bytes += taken;
        length -= taken;
    }
}

// CR, LF, BS and BEL: they move the cursor (or ring) and store nothing.
void put_control(uint8_t byte)
{
    const int result = screen_put(byte);
    if (encode_mode() == ENCODE_PLAIN) {
        encode_raw(byte);
        return;
    }
    if (result & SCREEN_PUT_SCROLLED) encode_window_scrolled();
    if (byte == 7) encode_raw(byte);
}

// The bytes that are not text to store: a tab is blanks to the next
// multiple of 8 columns, which never runs past column 80.
const char kNotText[] = "\t\r\n\b\a";
const uint8_t kTabBlanks[TAB_WIDTH] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

void put_byte(uint8_t byte)
{
    if (byte == '\t') put_run(kTabBlanks, TAB_WIDTH - static_cast<size_t>((screen_cursor_col() - 1) % TAB_WIDTH));
    else if (byte && std::strchr(kNotText, byte)) put_control(byte);
    else put_run(&byte, 1);
}

void put_text(const char *text)
{
    sync_mode();
    while (*text) {
        const size_t run = std::strcspn(text, kNotText);
        put_run(reinterpret_cast<const uint8_t *>(text), run);
        text += run;
        if (*text) put_byte(static_cast<uint8_t>(*text++));
    }
}

}  // namespace

void od_clr_scr(void)
{
    if (!run_watch()) return;
    sync_mode();
    screen_clear();
    if (caller_clears) encode_clear(screen_attr());
}

void od_set_color(int foreground, int background)
{
    if (!run_watch()) return;
    if (!graphics_or_error()) return;
    screen_set_attr(static_cast<uint8_t>((foreground & 0x0F) | ((background & 0x0F) << 4)));
}

void od_set_attrib(int attribute)
{
    if (!run_watch()) return;
    if (!graphics_or_error()) return;
    if (attribute < 0 || attribute > 0xFF) {
        od_control.od_error = ERR_PARAMETER;
        return;
    }
    screen_set_attr(static_cast<uint8_t>(attribute));
}

// A position off the screen is ignored (ERR_PARAMETER); rows 24 and 25 are
// taken as row 23, the window's last, so the status line stays whole.
void od_set_cursor(int row, int col)
{
    if (!run_watch()) return;
    if (!graphics_or_error()) return;
    if (row < 1 || row > SCREEN_ROWS || col < 1 || col > SCREEN_COLS) {
        od_control.od_error = ERR_PARAMETER;
        return;
    }
    screen_set_cursor(row, col);
}

void od_printf(const char *format, ...)
{
    if (!run_watch()) return;
    char text[PRINTF_BUFFER_SIZE];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);   // cut at the buffer's end
    va_end(ap);
    put_text(text);
}

void od_putch(char ch)
{
    if (!run_watch()) return;
    sync_mode();
    put_byte(static_cast<uint8_t>(ch));
}

void od_disp_str(const char *text)
{
    if (run_watch() && text) put_text(text);
}

void output_set_watch(bool (*watch)(void)) { watch_hook = watch; }

void output_configure(EncodeMode mode, bool screen_clearing)
{
    caller_mode = mode;
    caller_clears = screen_clearing;
}

void od_disp_local(const char *text)
{
    if (!run_watch() || !text) return;
    for (const char *p = text; *p; ++p) screen_put(static_cast<uint8_t>(*p));
}

void od_flush_output(void)
{
    sync_mode();
    int row, col;
    cursor_rest_position(nullptr, &row, &col);
    encode_cursor(row, col);
    encode_flush();
    terminal_flush();
}
