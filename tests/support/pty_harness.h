// Runs build/zevozivu as a board would: as the sysop's local console (the
// door's controlling terminal, standard input and output are a pty, LANG
// naming GB2312 so that the local screen is drawn in GB bytes, and the door
// is told with -SYSOPCONSOLE that this terminal is the sysop's) or as a
// caller (DOOR_SERIAL names a pty whose other side the test holds; the door
// has no controlling terminal).  DoorSide::CallerPty is the first set-up
// without the sysop's word: a pty of a board or a relay, which the door
// cannot tell from the caller's own.  The test sends keys, reads what the
// door drew into a TermModel and waits for the door to end.  A fourth way,
// DoorSide::Board, starts the door as a Linux board that hands it the
// caller's descriptor does (DOOR32.SYS): no terminal at all, and the
// test's end of that descriptor attached with attach_line.
#pragma once

#include "tests/support/term_model.h"

#include <string>
#include <sys/types.h>
#include <vector>

enum class DoorSide { Local, Caller, Board, CallerPty };

// Milliseconds of a clock that only goes forward (for time-outs).
long long monotonic_ms();

class DoorRun {
public:
    ~DoorRun();   // kills the door if it still runs
    // Starts the door in directory dir with args (argv[0] is added; for
    // DoorSide::Local -SYSOPCONSOLE goes first behind the door's path, in
    // argv[0] or in args).  For DoorSide::Caller the args should hold the
    // -B and -P options; env holds
    // extra "NAME=value" entries.  For DoorSide::Board the door runs in its
    // own session on /dev/null and inherits every descriptor of the test
    // that is not close-on-exec.  Returns false when it cannot start.
    bool start(const std::string &dir, const std::vector<std::string> &args,
               DoorSide side, const std::vector<std::string> &env = {});
    // Runs another program instead of the door (before start; for testing
    // the harness itself).
    void set_program(const std::string &path) { program_ = path; }
    // Sends the door's standard output to the file at path (created or
    // emptied) instead of the pty or /dev/null, as a board that captures
    // it does; before start.
    void set_stdout_file(const std::string &path) { stdout_file_ = path; }
    // Reads the screen as a client that draws GB2312 pairs as wide
    // characters does (TermModel's double-byte mode); before start.
    void set_double_byte_screen() { model_.set_double_byte(true); }
    // Makes fd (a pty master or a socket, taken over) the caller's end that
    // send, the waits and the screen use; for DoorSide::Board.
    void attach_line(int fd);
    // Sends bytes as keys from this side.
    void send(const std::string &bytes);
    // Reads output into the screen model until pred holds or timeout_ms has
    // passed; returns whether pred held.
    template <class Pred> bool wait_until(Pred pred, int timeout_ms = 5000);
    // Waits until the screen shows text somewhere.
    bool wait_for_text(const std::string &text, int timeout_ms = 5000);
    // Reads output until nothing arrives for quiet_ms.
    void settle(int quiet_ms = 300);
    // Waits for the door to end; returns its exit status (128 + the signal
    // number when a signal ended it), or -1 on time-out.
    int wait_exit(int timeout_ms = 5000);
    // Closes this side of the pty: for a caller, the line's carrier drops.
    void hang_up();
    // What the door wrote to its standard error (sanitizer reports, crashes).
    std::string errors() const;
    // The device the door uses as its line (DoorSide::Caller), else empty.
    const std::string &line_path() const { return line_path_; }
    const TermModel &screen() const { return model_; }
    const std::string &output() const { return raw_; }   // every byte read
    pid_t pid() const { return pid_; }

private:
    bool pump(int timeout_ms);   // reads once; false on time-out or end
    TermModel model_;
    std::string raw_;
    pid_t pid_ = -1;
    int fd_ = -1;
    int slave_fd_ = -1;   // kept open so the line lives until the door opens it
    int err_fd_ = -1;
    int status_ = -1;
    bool exited_ = false;
    bool ended_ = false;  // the pty reported end of output
    std::string line_path_;
    std::string program_ = ZEVOZIVU_BIN;
    std::string stdout_file_;
};

template <class Pred> bool DoorRun::wait_until(Pred pred, int timeout_ms)
{
    // Time is measured, not counted per read: a door that writes many small
    // chunks must not use up the time-out early.
    const long long deadline = monotonic_ms() + timeout_ms;
    while (!pred()) {
        if (monotonic_ms() >= deadline) return false;
        pump(20);
    }
    return true;
}

// A fresh temporary directory for one test, removed by the destructor.  When
// it cannot be made the test fails, and path() names a directory that does
// not exist, so nothing the test writes lands anywhere else.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
    bool made_ = false;
};
