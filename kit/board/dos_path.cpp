// DOS path conversion: drive letter dropped, '\' read as '/', every part
// matched on disk without regard to case.
#include "kit/board/dos_path.h"

#include "kit/board/nocase_path.h"

#include <cctype>

// Both entry points share one routine, which builds a slash-only copy in a local buffer and hands
// it to the lookup that fills out.
constexpr size_t DOS_PATH_WORK_SIZE = 4096;

bool dos_path(const char *path, char *out, size_t capacity)
{
    return dos_stem_path(path, nullptr, out, capacity);
}

bool dos_stem_path(const char *path, const char *extension, char *out, size_t capacity)
{
    if (capacity == 0) return false;
    out[0] = 0;
    if (isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') path += 2;
    char native[DOS_PATH_WORK_SIZE];
    size_t n = 0;
    for (; path[n] != 0; n++) {
        // The path, less its drive prefix, must fit both buffers with its terminator: capacity 13
        // takes 12 characters, and a longer path fails with out empty.
        if (n + 1 >= capacity || n + 1 >= sizeof native) return false;
        native[n] = path[n] == '\\' ? '/' : path[n];
    }
    native[n] = 0;
    const bool found = extension ? nocase_stem_path(native, extension, out, capacity)
                                 : nocase_path(native, out, capacity);
    if (!found) out[0] = 0;
    return found;
}
