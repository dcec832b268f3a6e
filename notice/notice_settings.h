// The door's settings that the notices use, filled by the door's keyword
// handler (door_settings.cpp) at start-up and not changed after it: the
// JAM base, and the Origin line's board name and address.  The program
// (shell/, admin/) installs the handler; nothing in notice/ looks up a floor
// above it.
#pragma once

constexpr int JAM_NAME_SIZE = 80;
constexpr int ORIGIN_SIZE = 80;
constexpr int ADDRESS_SIZE = 20;

extern char JamName[JAM_NAME_SIZE];
extern char Origin[ORIGIN_SIZE];
extern char Address[ADDRESS_SIZE];
