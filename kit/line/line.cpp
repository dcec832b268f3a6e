// The caller's line: a serial device in raw mode, standard input and
// output when DOOR_SERIAL is "stdio" (a board that runs the door on its own
// pty or socket), a TCP connection the door makes ("tcp:HOST:PORT"), or a
// descriptor the board left open (a terminal, or a telnet socket).  Owns
// the line's descriptors, the termios state and descriptor flags to give
// back, and the carrier state.  Devices without modem lines (a pty, a pipe,
// a socket) have no DCD: for them the end of the stream or a hang-up is the
// loss of carrier.
//
// Writes never block: a line that takes no more bytes is waited on in
// poll(2), and while it waits the kit's watch runs, so that a caller who
// stops reading still meets the time limit, the inactivity limit and the
// carrier watch: once the watch says the call is ending, the rest of the
// write is dropped and the call's loop ends the call.
#include "kit/line/line.h"
#include "kit/line/line_connect.h"
#include "kit/line/clock.h"
#include "kit/line/telnet.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

constexpr size_t LINE_PATH_MAX = 256;
constexpr char LINE_DEFAULT_PREFIX[] = "/dev/ttyS";
constexpr char LINE_TCP_PREFIX[] = "tcp:";
// A blocked write waits this long at a time before it runs the watch.
constexpr int WRITE_WAIT_MS = 100;
// Without the watch (before the call starts, while it ends, or inside the
// watch itself) a line that takes nothing is given up after this long, and
// from then on at once until it takes bytes again.
constexpr long long UNWATCHED_WRITE_MS = 2000;
constexpr int HANGUP_CARRIER_WAIT_MS = 5000;
constexpr int MODEM_POLL_MS = 50;
// Bytes discarded at most by one purge of a line that cannot be flushed
// (a pipe or socket), so that an endless stream cannot hold the door.
constexpr size_t PURGE_MAX = 65536;

static int in_fd = -1;
static int out_fd = -1;
static bool stdio_line;
static bool telnet_line;      // telnet commands in the stream
static bool socket_out;       // out_fd is a socket: send() without SIGPIPE
static LineWatch (*watch_while_waiting)(void);   // set by the call (line_set_watch)
static bool modem_lines;      // TIOCMGET works: DTR and DCD are real
static bool stream_ended;     // end of stream, hang-up or write error
static bool hung_up_when_polled;   // the last line_read_polled saw a hang-up
static bool termios_saved;
static struct termios saved_termios;
static int saved_out_flags = -1;   // out_fd's flags before O_NONBLOCK
static int handed_fd = -1;         // line_use_descriptor
static bool handed_telnet;
static bool stdio_chosen;          // line_use_stdio
static bool dcd_watched = true;    // line_set_carrier_detect
static bool refused_no_carrier;    // the last line_open found no carrier

// The rest of the write in progress.  A write that starts while another
// waits (output of the watch) sends that one's rest first, so the caller
// gets the bytes in the order they were made.
static const char *pending_data;
static size_t pending_length;
static int write_depth;
static bool output_abandoned;   // an unwatched wait gave up

/* ==== Opening ==== */

// The device path for a port: DOOR_SERIAL with its first "%d" replaced by
// the port number (the value is never used as a format), or /dev/ttyS<port>.
// Returns false when the path does not fit.
static bool device_path(const char *setting, int port, char *out, size_t size)
{
    char number[16];
    snprintf(number, sizeof number, "%d", port);
    if (!setting || !*setting) {
        return (size_t)snprintf(out, size, "%s%s", LINE_DEFAULT_PREFIX, number) < size;
    }
    const char *mark = strstr(setting, "%d");
    if (!mark) return (size_t)snprintf(out, size, "%s", setting) < size;
    const int head = (int)(mark - setting);
    return (size_t)snprintf(out, size, "%.*s%s%s", head, setting, number, mark + 2) < size;
}

struct BaudRate {
    uint32_t rate;
    speed_t code;
};

static const BaudRate baud_rates[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
    {921600, B921600},
};

// The standard rate nearest to rate.
static speed_t nearest_speed(uint32_t rate)
{
    const BaudRate *best = &baud_rates[0];
    for (const BaudRate &b : baud_rates) {
        const uint32_t d = b.rate > rate ? b.rate - rate : rate - b.rate;
        const uint32_t bd = best->rate > rate ? best->rate - rate : rate - best->rate;
        if (d < bd) best = &b;
    }
    return best->code;
}

// Raw mode at the call's rate on a terminal device; anything else (pipe,
// socket) is left as it is.  CLOCAL: the carrier is watched through DCD
// here, not by the driver; no HUPCL: closing gives the line back to the
// board without hanging up.
static void set_raw_mode(int fd, uint32_t baud)
{
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return;
    saved_termios = t;
    termios_saved = true;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~HUPCL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (baud != 0) cfsetspeed(&t, nearest_speed(baud));
    tcsetattr(fd, TCSANOW, &t);
}

static void set_dtr(bool on)
{
    if (!modem_lines) return;
    int bits = TIOCM_DTR;
    ioctl(in_fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

void line_use_descriptor(int fd, bool telnet)
{
    handed_fd = fd;
    handed_telnet = telnet;
}

void line_use_stdio(void) { stdio_chosen = true; }
void line_set_carrier_detect(bool watched) { dcd_watched = watched; }
bool line_refused_no_carrier(void) { return refused_no_carrier; }

static bool is_socket(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Standard input and output as the line: DOOR_SERIAL's "stdio", or chosen
// by line_use_stdio.
static bool names_stdio(const char *setting)
{
    return stdio_chosen || (setting && strcmp(setting, "stdio") == 0);
}

// Opens the line that DOOR_SERIAL names (or the default device) for port.
static bool open_named_line(const char *setting, int16_t port_setting)
{
    if (names_stdio(setting)) {
        in_fd = STDIN_FILENO;
        out_fd = STDOUT_FILENO;
        stdio_line = true;
        return true;
    }
    // A TCP port number goes up to 65535: the 16-bit port field holds it
    // as the bits of an unsigned number.
    const size_t tcp_len = sizeof LINE_TCP_PREFIX - 1;
    const bool tcp = setting && strncmp(setting, LINE_TCP_PREFIX, tcp_len) == 0;
    const int port = tcp ? (int)(uint16_t)port_setting : port_setting;
    char path[LINE_PATH_MAX];
    if (!device_path(setting, port, path, sizeof path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    const int fd = tcp
                       ? line_connect_tcp(path + tcp_len)
                       : open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    in_fd = out_fd = fd;
    return true;
}

bool line_open(int16_t port, uint32_t baud)
{
    if (in_fd >= 0) return true;
    stream_ended = false;
    termios_saved = false;
    modem_lines = false;
    stdio_line = telnet_line = false;
    saved_out_flags = -1;
    pending_length = 0;
    output_abandoned = false;
    refused_no_carrier = false;
    if (handed_fd >= 0) {
        in_fd = out_fd = handed_fd;
        telnet_line = handed_telnet;
    } else if (!open_named_line(getenv("DOOR_SERIAL"), port)) {
        return false;
    }
    // A serial line without carrier is no call: nobody is on it (a board
    // that runs its doors on a pty, with the drop file naming a COM port,
    // would have the door take over a port of the machine).  It is given
    // back before anything of it is changed.
    int bits = 0;
    modem_lines = ioctl(in_fd, TIOCMGET, &bits) == 0;
    if (modem_lines && dcd_watched && !(bits & TIOCM_CAR)) {
        refused_no_carrier = true;
        if (!stdio_line && in_fd > STDERR_FILENO) close(in_fd);
        in_fd = out_fd = -1;
        handed_fd = -1;
        stdio_line = telnet_line = modem_lines = false;
        errno = ENOTCONN;
        return false;
    }
    telnet_reset();
    // A write to a line whose other end has gone must fail, not kill the
    // door before the end of the call has run.
    signal(SIGPIPE, SIG_IGN);
    socket_out = is_socket(out_fd);
    // Writes must not block.  A descriptor shared with the board gets its
    // flags back at the end.
    const int flags = fcntl(out_fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK) && fcntl(out_fd, F_SETFL, flags | O_NONBLOCK) == 0)
        saved_out_flags = flags;
    if (isatty(in_fd)) set_raw_mode(in_fd, baud);
    set_dtr(true);
    return true;
}

void line_device_name(int16_t port_setting, char *out, size_t size)
{
    if (size == 0) return;
    const char *setting = getenv("DOOR_SERIAL");
    const bool tcp = setting && strncmp(setting, LINE_TCP_PREFIX, sizeof LINE_TCP_PREFIX - 1) == 0;
    const int port = tcp ? (int)(uint16_t)port_setting : port_setting;
    if (handed_fd >= 0) {
        snprintf(out, size, "descriptor %d", handed_fd);
    } else if (names_stdio(setting)) {
        snprintf(out, size, "%s", "standard input/output");
    } else if (!device_path(setting, port, out, size)) {
        snprintf(out, size, "%s", "(DOOR_SERIAL too long)");
    }
}

void line_close(void)
{
    if (in_fd < 0) return;
    if (termios_saved) tcsetattr(in_fd, TCSANOW, &saved_termios);
    if (saved_out_flags >= 0) fcntl(out_fd, F_SETFL, saved_out_flags);
    // The board's own descriptors 0 to 2 stay open; any other line is ours
    // (an inherited one is our copy of the board's).
    if (!stdio_line && in_fd > STDERR_FILENO) close(in_fd);
    in_fd = out_fd = -1;
    handed_fd = -1;
    stdio_chosen = false;
    stdio_line = telnet_line = false;
    saved_out_flags = -1;
    modem_lines = false;
    termios_saved = false;
}

bool line_is_open(void) { return in_fd >= 0; }
bool line_is_stdio(void) { return in_fd >= 0 && stdio_line; }

bool line_names_stdio(void) { return names_stdio(getenv("DOOR_SERIAL")); }
bool line_is_telnet(void) { return in_fd >= 0 && telnet_line; }
int line_input_fd(void) { return in_fd; }

/* ==== Reading and writing ==== */

int line_read(void *buffer, size_t size)
{
    if (in_fd < 0) return 0;
    if (stream_ended) return -1;
    struct pollfd p = {in_fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return 0;
    return line_read_polled(p.revents, buffer, size);
}

int line_read_polled(short revents, void *buffer, size_t size)
{
    if (in_fd < 0) return 0;
    if (stream_ended) return -1;
    hung_up_when_polled = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (revents & POLLIN) {
        const ssize_t n = read(in_fd, buffer, size);
        if (n > 0) return telnet_line ? (int)telnet_receive((unsigned char *)buffer, (size_t)n) : (int)n;
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
        stream_ended = true;   // end of stream, or EIO from a hung-up tty
        return -1;
    }
    if (hung_up_when_polled) {
        stream_ended = true;
        return -1;
    }
    return 0;
}

void line_set_watch(LineWatch (*watch)(void)) { watch_while_waiting = watch; }

static ssize_t put_bytes(const char *p, size_t length)
{
    if (socket_out) return send(out_fd, p, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    return write(out_fd, p, length);
}

// Sends the pending bytes.  watched: the kit's watch runs while the line
// takes nothing, and an end it finds due drops the rest; otherwise the
// wait is bounded.  What cannot be sent is dropped.
static void send_pending(bool watched)
{
    long long stalled_since = -1;
    while (pending_length > 0 && out_fd >= 0 && !stream_ended) {
        const ssize_t n = put_bytes(pending_data, pending_length);
        if (n > 0) {
            pending_data += n;
            pending_length -= (size_t)n;
            stalled_since = -1;
            output_abandoned = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            struct pollfd w = {out_fd, POLLOUT, 0};
            const int r = poll(&w, 1, WRITE_WAIT_MS);
            if (r > 0 && (w.revents & (POLLHUP | POLLERR | POLLNVAL))) stream_ended = true;
            if (r != 0) continue;
            if (!line_carrier()) break;
            // The caller takes nothing: keep the call watched meanwhile.
            const LineWatch verdict = watched && watch_while_waiting ? watch_while_waiting() : LINE_UNWATCHED;
            if (verdict == LINE_ENDING) break;
            if (verdict == LINE_WATCHED) continue;
            const long long now = clock_now_ms();
            if (stalled_since < 0) stalled_since = now;
            if (output_abandoned || now - stalled_since >= UNWATCHED_WRITE_MS) {
                output_abandoned = true;
                break;
            }
            continue;
        }
        stream_ended = true;   // EPIPE, ECONNRESET, EIO: the line is gone
    }
    pending_length = 0;
}

static void write_raw(const char *data, size_t length)
{
    if (pending_length > 0) send_pending(false);   // the waiting write's rest first
    pending_data = data;
    pending_length = length;
    write_depth++;
    send_pending(write_depth == 1);
    write_depth--;
}

void line_write(const void *data, size_t length)
{
    if (out_fd < 0 || stream_ended || length == 0) return;
    const unsigned char *bytes = (const unsigned char *)data;
    if (telnet_line) {
        const size_t escaped = telnet_escaped_length(bytes, length);
        if (escaped != length) {
            std::string out(escaped, '\0');
            telnet_escape(bytes, length, (unsigned char *)out.data());
            write_raw(out.data(), out.size());
            return;
        }
    }
    write_raw((const char *)data, length);
}

/* ==== Carrier and modem control ==== */

bool line_carrier(void)
{
    if (in_fd >= 0 && !stream_ended) {
        struct pollfd p = {in_fd, POLLIN, 0};
        hung_up_when_polled = poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    }
    return line_carrier_polled();
}

bool line_carrier_needs_asking(void) { return in_fd >= 0 && modem_lines && dcd_watched && !stream_ended; }

bool line_carrier_polled(void)
{
    if (in_fd < 0) return true;
    if (stream_ended) return false;
    if (modem_lines && dcd_watched) {
        int bits = 0;
        if (ioctl(in_fd, TIOCMGET, &bits) == 0) return (bits & TIOCM_CAR) != 0;
    }
    // Without DCD: a hang-up is the end of the call, even with bytes still
    // waiting (a hung-up tty reports itself readable), since nobody is
    // there any more to answer.
    if (hung_up_when_polled) {
        stream_ended = true;
        return false;
    }
    return true;
}

void line_purge_input(void)
{
    if (in_fd < 0 || stream_ended) return;
    if (isatty(in_fd) && tcflush(in_fd, TCIFLUSH) == 0) return;
    char scrap[512];
    for (size_t total = 0; total < PURGE_MAX;) {
        const int n = line_read(scrap, sizeof scrap);
        if (n <= 0) return;
        total += (size_t)n;
    }
}

static void wait_ms(int ms) { poll(nullptr, 0, ms); }

void line_drain(uint32_t timeout_ms)
{
    if (out_fd < 0 || !isatty(out_fd)) return;   // other streams take writes whole
    for (uint32_t waited = 0; waited < timeout_ms; waited += MODEM_POLL_MS) {
        int queued = 0;
        if (ioctl(out_fd, TIOCOUTQ, &queued) != 0 || queued == 0) return;
        if (!line_carrier()) return;
        wait_ms(MODEM_POLL_MS);
    }
}

void line_hangup(void)
{
    if (in_fd < 0) return;
    if (modem_lines) {
        set_dtr(false);
        // A carrier that is not watched is not waited for either.
        for (int waited = 0; dcd_watched && waited < HANGUP_CARRIER_WAIT_MS; waited += MODEM_POLL_MS) {
            int bits = 0;
            if (ioctl(in_fd, TIOCMGET, &bits) != 0 || !(bits & TIOCM_CAR)) break;
            wait_ms(MODEM_POLL_MS);
        }
        set_dtr(true);
        return;
    }
    // A board that runs the door on a network connection hangs up by
    // closing it.
    if (is_socket(in_fd)) shutdown(in_fd, SHUT_RDWR);
}
