// Finding a file by a name in any letter case.
#include "kit/board/nocase_path.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr size_t DIR_WORK_SIZE = 260;

// True when path is a regular file that this process can open for reading.
static bool readable_file(const char *path, time_t *mtime)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    close(fd);
    if (mtime) *mtime = st.st_mtime;
    return true;
}

// dir + "/" + name into out; false when it does not fit.  An empty dir
// gives the name alone.
static bool join(const char *dir, const char *name, char *out, size_t capacity)
{
    size_t dl = strlen(dir), nl = strlen(name);
    size_t slash = dl > 0 && dir[dl - 1] != '/' ? 1 : 0;
    if (dl + slash + nl + 1 > capacity) return false;
    memcpy(out, dir, dl);
    if (slash) out[dl++] = '/';
    memcpy(out + dl, name, nl + 1);
    return true;
}

static bool copy_path(const char *from, char *out, size_t capacity)
{
    size_t n = strlen(from);
    if (n + 1 > capacity) return false;
    memcpy(out, from, n + 1);
    return true;
}

bool nocase_find(const char *dir, const char *name, char *path, size_t capacity, time_t *mtime)
{
    DIR *d = opendir(dir[0] ? dir : ".");
    if (!d) return false;
    bool found = false;
    char candidate[DIR_WORK_SIZE];
    while (struct dirent *e = readdir(d)) {
        if (strcasecmp(e->d_name, name) != 0) continue;
        if (!join(dir, e->d_name, candidate, sizeof candidate) || !readable_file(candidate, mtime))
            continue;
        if (!copy_path(candidate, path, capacity)) continue;
        found = true;
        if (strcmp(e->d_name, name) == 0) break;   // the name as written wins a tie of cases
    }
    closedir(d);
    return found;
}

bool nocase_resolve(const char *path, char *out, size_t capacity)
{
    if (readable_file(path, nullptr)) return copy_path(path, out, capacity);
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    if (!*name) return false;
    char dir[DIR_WORK_SIZE];
    if (!slash) {
        dir[0] = 0;
    } else if (slash == path) {
        memcpy(dir, "/", 2);
    } else {
        size_t dl = (size_t)(slash - path);
        if (dl + 1 > sizeof dir) return false;
        memcpy(dir, path, dl);
        dir[dl] = 0;
    }
    return nocase_find(dir, name, out, capacity, nullptr);
}
