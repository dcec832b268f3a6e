// Whether a directory takes new files: see od_dir_writable in kit/odkit.h.
#include "kit/odkit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

constexpr size_t DIR_PATH_SIZE = 1024;
static const char Probe_Name[] = ".write-check.XXXXXX";

// dir made absolute (the current directory for "" or null) into out,
// cut where out ends.
static void absolute_dir(const char *dir, char *out, size_t capacity)
{
    char cwd[DIR_PATH_SIZE];
    const bool here = !dir || !dir[0] || strcmp(dir, ".") == 0;
    const bool relative = !here && dir[0] != '/';
    const char *base = (here || relative) && getcwd(cwd, sizeof cwd) ? cwd : (here ? "." : "");
    size_t used = 0;
    for (const char *part : {base, relative && base[0] ? "/" : "", here ? "" : dir})
        for (; *part && used + 1 < capacity; part++) out[used++] = *part;
    if (capacity > 0) out[used] = 0;
}

bool od_dir_writable(const char *dir, char *why, size_t capacity)
{
    if (capacity > 0) why[0] = 0;
    const bool empty = !dir || !dir[0];
    char probe[DIR_PATH_SIZE];
    const int n = snprintf(probe, sizeof probe, "%s%s%s", empty ? "" : dir, empty ? "" : "/", Probe_Name);
    int error = ENAMETOOLONG;
    if (n > 0 && (size_t)n < sizeof probe) {
        // A file made and removed again: what the door does with its notice
        // files and its intent record needs both.
        const int fd = mkstemp(probe);
        error = fd < 0 ? errno : 0;
        if (fd >= 0) {
            close(fd);
            if (unlink(probe) != 0) error = errno;
        }
    }
    if (error == 0) return true;
    char shown[DIR_PATH_SIZE];
    absolute_dir(dir, shown, sizeof shown);
    if (capacity > 0) snprintf(why, capacity, "%s: %s", shown, strerror(error));
    return false;
}
