// The door's settings that the notices use, filled by the door's keyword
// handler (door_settings.cpp) at start-up and not changed after it: the
// JAM base, and the Origin line's board name and address.  The program
// (shell/, admin/) installs the handler; nothing in notice/ looks up a floor
// above it.  A level change takes them as one Level_Settings, so that a
// tool of the sysop's can run the same change with settings of its own.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int JAM_NAME_SIZE = 80;
constexpr int ORIGIN_SIZE = 80;
constexpr int ADDRESS_SIZE = 20;
constexpr int BOARD_NAME_SIZE = 40;

extern char JamName[JAM_NAME_SIZE];
extern char Origin[ORIGIN_SIZE];
extern char Address[ADDRESS_SIZE];

// The base's path (JamName, a board's DOS form turned into this system's,
// every part matched on disk without regard to case, the last as the stem
// of the .jhr file) into out; false, out empty, when it does not fit.
bool Notice_Base_Path(char *out, size_t capacity);

// What a level change needs besides the record and who changes it: the
// notice base, the texts of the notice's Origin line, the node whose
// intent record (LEVELINT.<node> in the current directory) covers the
// change, and the wait for the base's lock.
struct Level_Settings {
    char jam_base[JAM_NAME_SIZE];     // the base's path in this system's form, no extension
    char board_name[BOARD_NAME_SIZE];
    char origin[ORIGIN_SIZE];
    char address[ADDRESS_SIZE];
    int node;
    uint32_t lock_timeout_ms;
    void (*lock_waiting)(void);       // called once before a wait for the lock; null: none
};

// The door's own: JamName (as Notice_Base_Path gives it),
// the board's name from the drop file, Origin, Address, the call's node,
// the board's lock timeout and no report of a wait.  0 when JamName does
// not fit (jam_base is then empty, and no base opens).
int Door_Level_Settings(Level_Settings *settings);
