// Locating the door information file: the search table, the directories
// searched in order, names matched without regard to case, and the rule
// that a file must be more than 10 seconds newer than the best so far to
// win over an earlier position of the table.
#include "doorenv/dropfile_internal.h"

#include "doorenv/dos_path.h"
#include "doorkit/odkit.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// A newer file must beat the best so far by more than this to win.
constexpr time_t NEWER_BY = 10;

static const char *const search_names[SEARCH_NAMES] = {
    "EXITINFO.BBS", nullptr, "DORINFO1.DEF", "CHAIN.TXT", "SFDOORS.DAT",
    "DOOR.SYS", "CALLINFO.BBS", "SFMAIN.DAT", "SFFILE.DAT", "SFMESS.DAT",
    "SFSYSOP.DAT", "DOOR32.SYS",
};

// The order in which one directory's names are tried, which also decides
// ties.  DOOR32.SYS goes first: a board that writes it hands the door the
// caller's socket in it, and a board that writes several files at once
// (DOOR32.SYS beside DOOR.SYS or DORINFO1.DEF) must not have the door open
// a serial port instead.  A file more than 10 seconds newer still wins.
static const int try_order[SEARCH_NAMES] = {
    POS_DOOR32, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
};

// Environment variables naming board directories, searched after the
// configured one and the current directory.
static const char *const board_dirs[] = {"RA", "QUICK", "PCB", "BBS"};

void dropfile_node_name(int node, char out[13])
{
    char tag = '1';
    if (node >= 0 && node <= 9) tag = static_cast<char>('0' + node);
    else if (node >= 10 && node <= 35) tag = static_cast<char>('A' + (node - 10));
    memcpy(out, "DORINFO1.DEF", 13);
    out[7] = tag;
}

const char *dropfile_search_name(int position, int node, char node_name[13])
{
    if (position == POS_NODE_DORINFO) {
        dropfile_node_name(node, node_name);
        return node_name;
    }
    return search_names[position];
}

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

// dir + "/" + name into out (DROP_PATH_CAP); false when it does not fit.
static bool join(const char *dir, const char *name, char *out)
{
    size_t dl = strlen(dir), nl = strlen(name);
    bool slash = dl > 0 && dir[dl - 1] != '/';
    if (dl + slash + nl + 1 > DROP_PATH_CAP) return false;
    memcpy(out, dir, dl);
    if (slash) out[dl++] = '/';
    memcpy(out + dl, name, nl + 1);
    return true;
}

bool dropfile_find(const char *dir, const char *name, char *path, time_t *mtime)
{
    DIR *d = opendir(dir[0] ? dir : ".");
    if (!d) return false;
    bool found = false;
    char candidate[DROP_PATH_CAP];
    while (struct dirent *e = readdir(d)) {
        if (strcasecmp(e->d_name, name) != 0) continue;
        if (!join(dir, e->d_name, candidate) || !readable_file(candidate, mtime)) continue;
        memcpy(path, candidate, strlen(candidate) + 1);
        found = true;
        if (strcmp(e->d_name, name) == 0) break;   // the name as written wins a tie of cases
    }
    closedir(d);
    return found;
}

static bool ends_with_nocase(const char *text, const char *tail)
{
    size_t tl = strlen(text), nl = strlen(tail);
    return tl >= nl && strcasecmp(text + tl - nl, tail) == 0;
}

int dropfile_position_of(const char *path, int node)
{
    size_t len = strlen(path);
    if (len >= 12 && ends_with_nocase(path, ".DEF") &&
        strncasecmp(path + len - 12, "DORINFO", 7) == 0)
        return POS_NODE_DORINFO;
    char node_name[13];
    for (int pos = 0; pos < SEARCH_NAMES; pos++)
        if (ends_with_nocase(path, dropfile_search_name(pos, node, node_name))) return pos;
    return -1;
}

// The best file of one directory by the table order and the 10-second
// rule, or false when the directory holds none of the names.
static bool search_dir(const char *dir, char *path, int *position)
{
    int best = -1;
    time_t best_time = 0;
    char node_name[13], found[DROP_PATH_CAP];
    for (int pos : try_order) {
        if (pos == POS_DORINFO1 && best == POS_NODE_DORINFO) continue;
        time_t t;
        if (!dropfile_find(dir, dropfile_search_name(pos, od_control.od_node, node_name), found, &t))
            continue;
        if (best < 0 || t > best_time + NEWER_BY) {
            best = pos;
            best_time = t;
            memcpy(path, found, strlen(found) + 1);
        }
    }
    if (best < 0) return false;
    *position = best;
    return true;
}

static void copy_dir(char *dir, const char *from)
{
    size_t n = strlen(from);
    if (n >= DROP_PATH_CAP) n = DROP_PATH_CAP - 1;
    memcpy(dir, from, n);
    dir[n] = 0;
}

bool dropfile_locate(char *path, char *dir, int *position)
{
    char info[DROP_PATH_CAP];
    bool have_info = od_control.info_path[0] != 0 && dos_path(od_control.info_path, info, sizeof info);

    if (have_info && readable_file(info, nullptr)) {
        int pos = dropfile_position_of(info, od_control.od_node);
        if (pos >= 0) {
            copy_dir(path, info);
            const char *slash = strrchr(info, '/');
            if (!slash) copy_dir(dir, ".");
            else if (slash == info) copy_dir(dir, "/");
            else {
                info[slash - info] = 0;
                copy_dir(dir, info);
            }
            *position = pos;
            return true;
        }
    }

    if (have_info && search_dir(info, path, position)) {
        copy_dir(dir, info);
        return true;
    }
    if (search_dir(".", path, position)) {
        copy_dir(dir, ".");
        return true;
    }
    for (const char *var : board_dirs) {
        const char *value = getenv(var);
        char native[DROP_PATH_CAP];
        if (!value || !dos_path(value, native, sizeof native)) continue;
        if (search_dir(native, path, position)) {
            copy_dir(dir, native);
            return true;
        }
    }
    return false;
}
