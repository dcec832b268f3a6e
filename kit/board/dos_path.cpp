// DOS path conversion: drive letter dropped, '\' read as '/'.
#include "kit/board/dos_path.h"

#include <cctype>

bool dos_path(const char *path, char *out, size_t capacity)
{
    if (capacity == 0) return false;
    out[0] = 0;
    if (isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') path += 2;
    size_t n = 0;
    for (; path[n] != 0; n++) {
        if (n + 1 >= capacity) {
            out[0] = 0;
            return false;
        }
        out[n] = path[n] == '\\' ? '/' : path[n];
    }
    out[n] = 0;
    return true;
}
