// Runs build/zevozivu as a board would: as the local console (the door's
// controlling terminal is a pty, LANG naming GB2312 so that the local screen
// is drawn in GB bytes) or as a caller (DOOR_SERIAL names a pty whose other
// side the test holds; the door has no controlling terminal).  The test
// sends keys, reads what the door drew into a TermModel and waits for the
// door to end.
#pragma once

#include "tests/support/term_model.h"

#include <string>
#include <sys/types.h>
#include <vector>

enum class DoorSide { Local, Caller };

class DoorRun {
public:
    ~DoorRun();   // kills the door if it still runs
    // Starts the door in directory dir with args (argv[0] is added).  For
    // DoorSide::Caller the args should hold the -B and -P options; env holds
    // extra "NAME=value" entries.  Returns false when it cannot start.
    bool start(const std::string &dir, const std::vector<std::string> &args,
               DoorSide side, const std::vector<std::string> &env = {});
    // Sends bytes as keys from this side.
    void send(const std::string &bytes);
    // Reads output into the screen model until pred holds or timeout_ms has
    // passed; returns whether pred held.
    template <class Pred> bool wait_until(Pred pred, int timeout_ms = 5000);
    // Waits until the screen shows text somewhere.
    bool wait_for_text(const std::string &text, int timeout_ms = 5000);
    // Reads output until nothing arrives for quiet_ms.
    void settle(int quiet_ms = 300);
    // Waits for the door to end; returns its exit status, or -1 on time-out.
    int wait_exit(int timeout_ms = 5000);
    const TermModel &screen() const { return model_; }
    const std::string &output() const { return raw_; }   // every byte read
    pid_t pid() const { return pid_; }

private:
    bool pump(int timeout_ms);   // reads once; false on time-out or end
    TermModel model_;
    std::string raw_;
    pid_t pid_ = -1;
    int fd_ = -1;
    int status_ = -1;
    bool exited_ = false;
};

template <class Pred> bool DoorRun::wait_until(Pred pred, int timeout_ms)
{
    for (int waited = 0; !pred(); waited += 20) {
        if (waited >= timeout_ms) return false;
        pump(20);
    }
    return true;
}

// A fresh temporary directory for one test, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
