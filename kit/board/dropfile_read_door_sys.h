// The reader of DOOR.SYS in its three forms.
#pragma once

#include <cstddef>

// Fills the call values in od_control from the file at path and sets
// od_info_type; false when the file cannot be read in full.
bool dropfile_read_door_sys(const char *path);
// True when line 1 of a DOOR.SYS (its bytes as the file holds them) opens
// the full form: "COM", a character, a colon.
bool drop_door_sys_full_form(const char *first, size_t length);
