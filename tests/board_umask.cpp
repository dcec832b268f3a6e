// Linked into every test program: the files the tests write get the modes
// a board's own files have, no write bit for group or others, whatever
// umask the tests were started with (many desktops give 002).  The door
// refuses settings files that others may write, so a test's door.cfg
// written under 002 would stop every start.  Tests that are about the
// umask set their own.
#include <sys/stat.h>

namespace {

const mode_t started_with = umask(022);

}  // namespace
