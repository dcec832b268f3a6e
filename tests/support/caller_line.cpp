// The caller's pty: raw from the start, non-blocking on the test's side.
#include "tests/support/caller_line.h"

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

CallerLine::CallerLine()
{
    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
        // With both ends at -1, ok() is false and the other methods do nothing.
        master_ = slave_ = -1;
        return;
    }
    struct termios t;
    if (tcgetattr(slave_, &t) == 0) {
        // A new pty echoes input and turns CR into LF; raw mode stops both before the first byte
        // is sent.
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
    }
    char name[128];
    if (ttyname_r(slave_, name, sizeof name) == 0) path_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The door must not inherit the caller's end: the line would never
    // lose its carrier.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

CallerLine::~CallerLine()
{
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

bool CallerLine::settings(struct termios *t) const { return slave_ >= 0 && tcgetattr(slave_, t) == 0; }

void CallerLine::send(const std::string &bytes)
{
    size_t done = 0;
    // When the pty is full, reading the door's output lets a door blocked on writing go on to read
    // its input. After 1000 tries, with 2 ms of sleep for each one that wrote nothing, the
    // remaining bytes are given up.
    for (int tries = 0; master_ >= 0 && done < bytes.size() && tries < 1000; tries++) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        else {
            pump();
            usleep(2000);
        }
    }
}

void CallerLine::pump()
{
    char buf[4096];
    while (master_ >= 0) {
        ssize_t n = read(master_, buf, sizeof buf);
        // The master does not block, so this also ends the loop when nothing is waiting.
        if (n <= 0) return;
        model_.feed(buf, static_cast<size_t>(n));
        raw_.append(buf, static_cast<size_t>(n));
    }
}

void CallerLine::hang_up()
{
    if (master_ >= 0) close(master_);
    // Keeps the destructor from closing the descriptor twice and turns later send and pump calls
    // into no-ops.
    master_ = -1;
}
