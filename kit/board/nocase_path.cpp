// Finding a file by a name in any letter case.
#include "kit/board/nocase_path.h"
#include "kit/board/read_open.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr size_t DIR_WORK_SIZE = 260;
constexpr size_t RESOLVE_WORK_SIZE = 4096;   // a whole path, as long as the system takes

// True when path is a regular file that this process can open for reading.
static bool readable_file(const char *path, time_t *mtime)
{
    struct stat st;
    FILE *f = read_open_regular(path, &st);
    if (!f) return false;
    fclose(f);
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

// The entry of dir (already resolved; "" for the current directory) that
// equals name + tail without regard to case, tail compared as written,
// into found (the smallest in byte order when several do); false when
// there is none.
static bool find_entry(const char *dir, const char *name, size_t name_length, const char *tail,
                       char *found, size_t capacity)
{
    DIR *d = opendir(dir[0] ? dir : ".");
    if (!d) return false;
    const size_t tail_length = strlen(tail);
    bool any = false;
    while (struct dirent *e = readdir(d)) {
        const size_t length = strlen(e->d_name);
        if (length != name_length + tail_length || length + 1 > capacity) continue;
        if (strncasecmp(e->d_name, name, name_length) != 0 || strcmp(e->d_name + name_length, tail) != 0)
            continue;
        if (any && strcmp(e->d_name, found) >= 0) continue;
        memcpy(found, e->d_name, length + 1);
        any = true;
    }
    closedir(d);
    return any;
}

// Resolves path into out part by part; the last part as a stem when
// extension is not null.
static bool resolve_parts(const char *path, const char *extension, char *out, size_t capacity)
{
    const size_t total = strlen(path);
    if (total + 1 > capacity || total + 1 > RESOLVE_WORK_SIZE) return false;
    char built[RESOLVE_WORK_SIZE];
    size_t used = 0;
    for (size_t at = 0; at <= total;) {
        size_t end = at;
        while (end < total && path[end] != '/') end++;
        const size_t length = end - at;
        const bool last = end == total;
        const char *part = path + at;
        built[used] = 0;
        bool plain = length == 0 || (length == 1 && part[0] == '.') ||
                     (length == 2 && part[0] == '.' && part[1] == '.');
        char found[RESOLVE_WORK_SIZE];
        const char *tail = last && extension ? extension : "";
        if (!plain) {
            // Taken as written when that is there.
            char candidate[RESOLVE_WORK_SIZE];
            const int n = snprintf(candidate, sizeof candidate, "%s%.*s%s", built, (int)length, part, tail);
            struct stat st;
            plain = n < 0 || (size_t)n >= sizeof candidate || lstat(candidate, &st) == 0;
        }
        // The directory the part is looked up in: what is built so far,
        // without its closing '/' (but "/" for the root).
        char dir[RESOLVE_WORK_SIZE];
        memcpy(dir, built, used + 1);
        if (used > 1 && dir[used - 1] == '/') dir[used - 1] = 0;
        if (!plain && find_entry(dir, part, length, tail, found, sizeof found))
            memcpy(built + used, found, length);
        else
            memcpy(built + used, part, length);
        used += length;
        if (!last) built[used++] = '/';
        at = end + 1;
    }
    built[used] = 0;
    memcpy(out, built, used + 1);
    return true;
}

bool nocase_path(const char *path, char *out, size_t capacity)
{
    return resolve_parts(path, nullptr, out, capacity);
}

bool nocase_stem_path(const char *path, const char *extension, char *out, size_t capacity)
{
    return resolve_parts(path, extension, out, capacity);
}

bool nocase_resolve(const char *path, char *out, size_t capacity)
{
    if (readable_file(path, nullptr)) return copy_path(path, out, capacity);
    // The directories as they are on disk; the file among the names that
    // differ only in case, a readable regular one.
    char resolved[RESOLVE_WORK_SIZE];
    if (!nocase_path(path, resolved, sizeof resolved)) return false;
    const char *slash = strrchr(resolved, '/');
    const char *name = slash ? slash + 1 : resolved;
    if (!*name) return false;
    char dir[DIR_WORK_SIZE];
    if (!slash) {
        dir[0] = 0;
    } else if (slash == resolved) {
        memcpy(dir, "/", 2);
    } else {
        size_t dl = (size_t)(slash - resolved);
        if (dl + 1 > sizeof dir) return false;
        memcpy(dir, resolved, dl);
        dir[dl] = 0;
    }
    return nocase_find(dir, name, out, capacity, nullptr);
}

int od_nocase_entries(const char *dir, const char *name, char *names, size_t size, int max)
{
    DIR *d = opendir(dir[0] ? dir : ".");
    if (!d) return -1;
    int count = 0;
    while (struct dirent *e = readdir(d)) {
        if (strcasecmp(e->d_name, name) != 0) continue;
        // A name too long for the caller's room is counted all the same,
        // left empty: an entry is never passed over unseen.
        if (count < max) {
            char *slot = names + (size_t)count * size;
            if (!copy_path(e->d_name, slot, size)) slot[0] = 0;
        }
        count++;
    }
    closedir(d);
    return count;
}
