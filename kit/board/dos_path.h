// DOS paths as boards write them (C:\RA\NODE1\DOOR.SYS) turned into paths
// this system can open: a leading drive letter is dropped and backslashes
// become separators.
#pragma once

#include <cstddef>

// Writes the native form of path into out (capacity bytes).  Returns false,
// leaving out empty, when the result does not fit.
bool dos_path(const char *path, char *out, size_t capacity);
