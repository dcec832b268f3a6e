// Starts the door as a Linux board does when it hands the door its caller
// itself: in its own session with no terminal, standard input and output on
// /dev/null, and the caller's descriptor (a socket or a pty) left open for
// the door to find through DOOR32.SYS.  LinePeer is the test's end of such a
// line (a pty master or a socket): keys sent, output read into a TermModel.
#pragma once

#include "tests/support/pty_harness.h"
#include "tests/support/term_model.h"

#include <string>
#include <sys/types.h>
#include <vector>

class BoardLaunch {
public:
    ~BoardLaunch();   // kills the door if it still runs
    // Runs the door in dir; every descriptor of the test that is not
    // close-on-exec is inherited.  env holds extra "NAME=value" entries.
    bool start(const std::string &dir, const std::vector<std::string> &args,
               const std::vector<std::string> &env = {});
    // The exit status, 128 + signal, or -1 on time-out.  idle runs while
    // waiting (a test keeps reading the caller's side there).
    int wait_exit(int timeout_ms, void (*idle)(void *) = nullptr, void *arg = nullptr);
    std::string errors() const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int err_fd_ = -1;
    int status_ = -1;
    bool exited_ = false;
};

class LinePeer {
public:
    explicit LinePeer(int fd = -1) : fd_(fd) {}
    ~LinePeer();
    void reset(int fd);
    void send(const std::string &bytes);
    // Reads once into the model; false on time-out or end of stream.
    bool pump(int timeout_ms);
    template <class Pred> bool wait_until(Pred pred, int timeout_ms = 5000)
    {
        const long long deadline = monotonic_ms() + timeout_ms;
        while (!pred()) {
            if (monotonic_ms() >= deadline) return false;
            pump(20);
        }
        return true;
    }
    bool wait_for_text(const std::string &text, int timeout_ms = 5000);
    void settle(int quiet_ms = 300);
    void close_line();
    int fd() const { return fd_; }
    const TermModel &screen() const { return model_; }
    const std::string &output() const { return raw_; }

private:
    int fd_ = -1;
    bool ended_ = false;
    TermModel model_;
    std::string raw_;
};

// A listening TCP socket on 127.0.0.1 at a port the system chooses
// (close-on-exec); -1 on failure.  *port receives the port.
int listen_on_loopback(int *port);
// Accepts one connection within timeout_ms (not close-on-exec, so that a
// door started afterwards inherits it); -1 on time-out.
int accept_within(int listener, int timeout_ms);
// The DOOR32.SYS text: comm type, handle, user name, security, minutes,
// emulation, node; lines end in CR LF.
std::string door32_text(int type, int handle, const std::string &name, int security = 255,
                        int minutes = 60, int emulation = 1, int node = 1);
