// The caller's side of a call in which the door also has its local console:
// a second pty whose other end the door opens as its line (DOOR_SERIAL).
// The test types as the caller and reads what the caller's terminal shows,
// while a DoorRun started with DoorSide::Local holds the console.
#pragma once

#include "tests/support/term_model.h"

#include <string>
#include <termios.h>

class CallerLine {
public:
    CallerLine();    // opens the pty; ok() tells whether that worked
    ~CallerLine();
    bool ok() const { return master_ >= 0; }
    // The environment entry that makes the door use this pty as its line.
    std::string env() const { return "DOOR_SERIAL=" + path_; }
    // The door's end of the pty, and its terminal settings now.
    const std::string &path() const { return path_; }
    bool settings(struct termios *t) const;
    void send(const std::string &bytes);
    // Reads what has arrived, without waiting.
    void pump();
    // Closes the caller's side: the door's line loses its carrier.
    void hang_up();
    const TermModel &screen() const { return model_; }
    const std::string &output() const { return raw_; }

private:
    int master_ = -1, slave_ = -1;
    std::string path_;
    TermModel model_;
    std::string raw_;
};
