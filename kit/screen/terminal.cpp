// The local console: picks the terminal, puts it in raw mode and gives it
// back at exit or on a fatal signal, and draws the local screen's changed
// cells on it in the locale's character set, one write per flush.
#include "kit/screen/terminal.h"

#include "kit/line/charset.h"
#include "kit/line/device_identity.h"
#include "kit/screen/cell_utf8.h"
#include "kit/screen/cursor_rest.h"
#include "kit/screen/encode.h"
#include "kit/line/line.h"
#include "kit/odkit.h"
#include "kit/screen/screen.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// ---- what the terminal shows ----

// How a cell was last drawn: on its own, or as a half of a two-column
// character.  A cell whose part changes must be drawn again even when its
// byte did not change (writing over one half of a wide character on a real
// terminal blanks the other half).
enum : uint8_t { ROLE_NONE = 0, ROLE_SINGLE, ROLE_LEAD, ROLE_TRAIL };

uint8_t drawn_role[SCREEN_ROWS][SCREEN_COLS];
bool roles_lost[SCREEN_ROWS];    // the row's roles are not known: draw it all
int drawn_attr = -1;             // -1: unknown
int drawn_row, drawn_col;        // 0: unknown (also after column 80)
// How many of each row's first cells terminal_show_note wrote over: the
// cursor never rests there.  Kept until the terminal is drawn anew.
int note_cols[SCREEN_ROWS];

void move_cursor(int row, int col, std::string &out)
{
    if (drawn_row == row && drawn_col == col) return;
    char code[ENCODE_CUP_MAX];
    out.append(code, encode_cup(row, col, code));
    drawn_row = row;
    drawn_col = col;
}

void set_attr(uint8_t attr, std::string &out)
{
    if (drawn_attr == (attr & 0x7F)) return;   // the blink bit is not shown locally
    char code[ENCODE_SGR_MAX];
    size_t n = encode_sgr(drawn_attr, attr, true, code);
    out.append(code, n);
    drawn_attr = attr & 0x7F;   // the blink bit is not shown locally
}

// Draws the character of width cells (1 or 2) at row, col; cells are the
// row's.
void draw_glyph(TerminalCharset cs, const ODCell *cells, int row, int col, int width, std::string &out)
{
    const ODCell &c = cells[col - 1];
    move_cursor(row, col, out);
    set_attr(c.attr, out);
    if (width == 2) {
        const uint8_t trail = cells[col].ch;
        if (cs == CHARSET_PASS) {
            out.push_back(static_cast<char>(c.ch));
            out.push_back(static_cast<char>(trail));
        } else {
            char utf8[CHARSET_CELL_UTF8_MAX];
            size_t n = cell_utf8(c.ch, trail, utf8);
            if (n > 0) out.append(utf8, n);
            else out.append("??");
        }
    } else {
        // A lone high byte (a pair broken by column 80, or a stray byte)
        // would pull the next byte into a character: show a stand-in.
        out.push_back(c.ch >= 32 && c.ch < 127 ? static_cast<char>(c.ch) : '?');
    }
    if (col + width > SCREEN_COLS) drawn_row = 0;   // pending wrap: unknown
    else drawn_col = col + width;
}

// ---- the terminal itself ----

volatile sig_atomic_t active;
bool suspended;                  // given back for the sysop's shell
struct termios raw_termios;
int in_fd = -1, out_fd = -1;
int own_fd = -1;                 // /dev/tty when we opened it
struct termios saved_termios;
TerminalCharset charset = CHARSET_PASS;

// SIGHUP and SIGTERM are not among them: they end the call as a lost
// carrier does (hangup_signal.h), and that end restores the terminal.
constexpr int kSignals[] = {SIGINT, SIGQUIT};
bool handler_installed[sizeof kSignals / sizeof kSignals[0]];

// The note written when the terminal is given back, with its line end.
constexpr size_t LEAVE_NOTE_CAP = 400;
char leave_note[LEAVE_NOTE_CAP];
size_t leave_note_length;

// Alternate screen on, colours set to the door's light grey on black (not
// the terminal's defaults, which may be a white background), screen
// cleared in them.
const char kTakeOver[] = "\x1b[?1049h\x1b[0;37;40m\x1b[2J\x1b[H";
// Colours reset, cursor shown, main screen back.
const char kGiveBack[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

void write_all(int fd, const char *data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;   // the terminal went away; nothing more to draw on
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

void on_signal(int sig)
{
    terminal_restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);   // delivered once the handler returns
}

// Catches the signals that would end the program with the terminal still
// raw; a signal that is ignored or has a handler of its own is left alone.
void install_handlers(void)
{
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        if (handler_installed[i]) continue;
        struct sigaction old;
        if (sigaction(kSignals[i], nullptr, &old) != 0) continue;
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler != SIG_DFL) continue;
        struct sigaction act;
        std::memset(&act, 0, sizeof act);
        act.sa_handler = on_signal;
        sigemptyset(&act.sa_mask);
        if (sigaction(kSignals[i], &act, nullptr) == 0) handler_installed[i] = true;
    }
}

void restore_at_exit(void) { terminal_restore(); }

// Whether fd is on the caller's line: the line's own terminal or file
// (whatever path or descriptor names it), or standard input or output when
// those are the line.
bool is_callers_line(int fd, bool line_on_stdio)
{
    if (device_same(fd, line_input_fd())) return true;
    return line_on_stdio && (device_same(fd, STDIN_FILENO) || device_same(fd, STDOUT_FILENO));
}

// Whether fd is a terminal that a session the door belongs to or descends
// from has as its controlling terminal: the door's own, or one a wrapper
// (script, su --pty, sudo's use_pty) relays into a pty of its own.
bool is_session_terminal(int fd)
{
    return device_is_controlling_terminal(fd) || device_is_ancestors_terminal(fd);
}

// Whether fd's terminal is one the door knows to be the sysop's: a Linux
// virtual console, where whoever types sits at the machine, or the terminal
// on standard input when the sysop said it is his (stdin_named).  No other
// terminal can be told from a caller's: a board's pty, a relay's pty, the
// terminal a caller reaches through a wrapper all look alike.
bool is_sysops(int fd, bool stdin_named)
{
    return device_is_virtual_console(fd) || (stdin_named && device_same(fd, STDIN_FILENO));
}

// The local console's descriptor, or -1: standard input and output when
// both are the sysop's terminal, else the controlling terminal when it is
// (a virtual console, or standard input's terminal reached through
// /dev/tty); never a terminal that is the caller's line.  Every
// other terminal is no console: the local screen is kept, not drawn, and
// nothing typed there is a sysop key.  As a guard beyond that, when the
// caller's line is the controlling terminal (a board that runs the door on
// the caller's pty), or that of an ancestor's session (a wrapper around the
// door that relays the caller's pty into the door's own), the call has no
// local console at all, whatever the sysop named.
int choose_terminal(bool stdin_named)
{
    const bool line_on_stdio = line_is_stdio() || line_names_stdio();
    const int line_fd = line_input_fd();
    if (is_session_terminal(line_fd)) return -1;
    if (line_on_stdio && (is_session_terminal(STDIN_FILENO) || is_session_terminal(STDOUT_FILENO)))
        return -1;
    if (isatty(0) && isatty(1) && !is_callers_line(0, line_on_stdio) && !is_callers_line(1, line_on_stdio) &&
        is_sysops(0, stdin_named) && is_sysops(1, stdin_named))
        return 0;
    own_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (own_fd >= 0 && (is_callers_line(own_fd, line_on_stdio) || !is_sysops(own_fd, stdin_named))) {
        close(own_fd);
        own_fd = -1;
    }
    return own_fd;
}

}  // namespace

bool terminal_console_known(bool stdin_named)
{
    if (active) return true;
    const bool known = choose_terminal(stdin_named) >= 0;
    if (own_fd >= 0) close(own_fd);
    own_fd = -1;
    return known;
}

void terminal_start(bool silent, bool stdin_named)
{
    if (active || silent) return;
    const int fd = choose_terminal(stdin_named);
    if (fd < 0) return;
    if (tcgetattr(fd, &saved_termios) != 0) {
        if (own_fd >= 0) close(own_fd);
        own_fd = -1;
        return;
    }
    struct termios raw = saved_termios;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    in_fd = fd;
    out_fd = fd == 0 ? 1 : fd;
    charset = charset_from_environment();

    static bool exit_hook;
    if (!exit_hook) {
        exit_hook = true;
        std::atexit(restore_at_exit);
    }
    install_handlers();
    tcsetattr(in_fd, TCSANOW, &raw);
    raw_termios = raw;
    active = 1;
    write_all(out_fd, kTakeOver, sizeof kTakeOver - 1);
    terminal_invalidate();
    drawn_row = drawn_col = 1;   // the take-over left the cursor at home
}

void terminal_restore(void)
{
    if (!active) return;
    active = 0;
    suspended = false;
    // Only async-signal-safe calls: this also runs from the signal handler.
    write_all(out_fd, kGiveBack, sizeof kGiveBack - 1);
    tcsetattr(in_fd, TCSANOW, &saved_termios);
    if (leave_note_length > 0) write_all(out_fd, leave_note, leave_note_length);
    leave_note_length = 0;
    if (own_fd >= 0) close(own_fd);
    own_fd = in_fd = out_fd = -1;
}

void terminal_flush(void)
{
    if (!active || suspended) return;
    // Kept, so that a frame allocates nothing, and never destroyed: the
    // end of the call draws from an exit handler, after static objects.
    static std::string &out = *new std::string;
    out.clear();
    terminal_render(charset, out);
    if (!out.empty()) write_all(out_fd, out.data(), out.size());
}

void terminal_show_note(int row, const char *text, uint8_t attr)
{
    if (!active || suspended) return;
    std::string out;
    move_cursor(row, 1, out);
    set_attr(attr, out);
    int col = 1;
    for (; *text && col <= SCREEN_COLS; ++text, ++col) {
        const unsigned char c = static_cast<unsigned char>(*text);
        out.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : '?');
    }
    // The cells stay as the screen holds them, so the note stays until
    // they change.  The cursor goes back to rest, off the note.
    drawn_row = drawn_col = 0;
    if (row >= 1 && row <= SCREEN_ROWS && col - 1 > note_cols[row - 1]) note_cols[row - 1] = col - 1;
    int rest_row, rest_col;
    cursor_rest_position(note_cols, &rest_row, &rest_col);
    move_cursor(rest_row, rest_col, out);
    write_all(out_fd, out.data(), out.size());
}

void terminal_leave_note(const char *text)
{
    size_t n = 0;
    for (; *text && n + 3 < LEAVE_NOTE_CAP; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        leave_note[n++] = c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    leave_note[n++] = '\r';
    leave_note[n++] = '\n';
    leave_note_length = n;
}

int terminal_input_fd(void) { return active && !suspended ? in_fd : -1; }
bool terminal_shows_screen(void) { return active; }

bool terminal_suspend(void)
{
    if (!active || suspended) return false;
    write_all(out_fd, kGiveBack, sizeof kGiveBack - 1);
    tcsetattr(in_fd, TCSADRAIN, &saved_termios);
    suspended = true;
    return true;
}

void terminal_resume(void)
{
    if (!active || !suspended) return;
    tcsetattr(in_fd, TCSANOW, &raw_termios);
    suspended = false;
    write_all(out_fd, kTakeOver, sizeof kTakeOver - 1);
    terminal_invalidate();
    drawn_row = drawn_col = 1;   // the take-over left the cursor at home
    screen_mark_all_changed();
}

void terminal_fds(int *in, int *out)
{
    *in = active ? in_fd : -1;
    *out = active ? out_fd : -1;
}

void terminal_render(TerminalCharset cs, std::string &out)
{
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        // A row none of whose cells changed is drawn as it stands, unless
        // the terminal forgot what it shows.
        if (!roles_lost[row - 1] && !screen_row_changed(row)) continue;
        roles_lost[row - 1] = false;
        const ODCell *cells = screen_row_cells(row);
        const bool *changed = screen_row_changes(row);
        uint8_t *roles = drawn_role[row - 1];
        for (int col = 1; col <= SCREEN_COLS;) {
            const uint8_t ch = cells[col - 1].ch;
            const bool pair = col < SCREEN_COLS && charset_is_gb_lead(ch) && charset_is_gb_trail(cells[col].ch);
            if (pair) {
                if (changed[col - 1] || changed[col] || roles[col - 1] != ROLE_LEAD || roles[col] != ROLE_TRAIL)
                    draw_glyph(cs, cells, row, col, 2, out);
                roles[col - 1] = ROLE_LEAD;
                roles[col] = ROLE_TRAIL;
                col += 2;
            } else {
                if (changed[col - 1] || roles[col - 1] != ROLE_SINGLE) draw_glyph(cs, cells, row, col, 1, out);
                roles[col - 1] = ROLE_SINGLE;
                col += 1;
            }
        }
    }
    int rest_row, rest_col;
    cursor_rest_position(note_cols, &rest_row, &rest_col);
    move_cursor(rest_row, rest_col, out);
    screen_clear_changes();
}

void terminal_invalidate(void)
{
    std::memset(drawn_role, ROLE_NONE, sizeof drawn_role);
    std::memset(roles_lost, true, sizeof roles_lost);
    drawn_attr = -1;
    drawn_row = drawn_col = 0;
    std::memset(note_cols, 0, sizeof note_cols);
}
