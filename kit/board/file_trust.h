// Whether one of the sysop's settings files (door.cfg, NOEDIT.TXT, the
// custom door information file) may steer the door.  As an SSH server
// treats its key files, such a file is used only when it is a regular file
// owned by the door's user or by root that neither its group nor others
// may write: anybody else who could write it (or rename his own file over
// it in a directory he may write) could point the log, the user file or
// the notice base at files of his choosing, or take the protection of
// NOEDIT.TXT away.  The sysop's tool that checks a board's set-up uses the
// same rule.
#pragma once

#include <cstddef>

constexpr size_t FILE_TRUST_NOTE_SIZE = 768;

// Checks the file open on fd, which path names.  True when it may be used;
// otherwise false, and note (FILE_TRUST_NOTE_SIZE bytes) names the file
// (made absolute), its owner and mode and what to change ("chown",
// "chmod go-w").
bool file_trust_check(int fd, const char *path, char *note);
// The same for the file at path, opened for the look without waiting on a
// FIFO; a file that cannot be opened gives false, the note saying why.
bool file_trust_check_path(const char *path, char *note);
// The start of the call fails on a refused settings file: the note goes to
// the log (under the name it has by then: the program's own unless a
// trusted door.cfg named another) and to standard output, and the process
// ends as for a configuration file that cannot be opened.
[[noreturn]] void file_trust_refuse_start(const char *note);
