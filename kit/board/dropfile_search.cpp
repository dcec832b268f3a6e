// Locating the door information file: the search table, the directories
// searched in order, names matched without regard to case, and the rule
// that a file must be more than 10 seconds newer than the best so far to
// win over an earlier position of the table.

#include "kit/board/dropfile_search.h"
#include "kit/board/dos_path.h"
#include "kit/board/nocase_path.h"
#include "kit/board/startup_report.h"
#include "kit/odkit.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

// A newer file must beat the best so far by more than this to win.
constexpr time_t NEWER_BY = 10;

static const char *const search_names[SEARCH_NAMES] = {
    "EXITINFO.BBS", nullptr, "DORINFO1.DEF", "CHAIN.TXT", "SFDOORS.DAT",
    "DOOR.SYS", "CALLINFO.BBS", "SFMAIN.DAT", "SFFILE.DAT", "SFMESS.DAT",
    "SFSYSOP.DAT", "DOOR32.SYS",
};

// The order in which one directory's names are tried, which also decides
// ties.  DOOR32.SYS is looked at first, apart from the others: a board that
// writes it hands the door the caller's socket in it.  Written within 10
// seconds of another file of the table, it is the same call's: the other
// file is the drop file (read and written back, as the board reads the
// caller's new values only from it) and DOOR32.SYS gives the line.  Alone,
// or more than 10 seconds newer than the best of the others, it is the drop
// file itself; more than 10 seconds older, it is a former call's.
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
// rule, or false when the directory holds none of the names.  line_path
// gets a DOOR32.SYS that gives the line beside it, or "".
static bool search_dir(const char *dir, char *path, int *position, char *line_path)
{
    int best = -1;
    time_t best_time = 0;
    char node_name[13], found[DROP_PATH_CAP];
    for (int pos : try_order) {
        if (pos == POS_DOOR32) continue;
        if (pos == POS_DORINFO1 && best == POS_NODE_DORINFO) continue;
        time_t t;
        if (!nocase_find(dir, dropfile_search_name(pos, od_control.od_node, node_name), found,
                         sizeof found, &t))
            continue;
        if (best < 0 || t > best_time + NEWER_BY) {
            best = pos;
            best_time = t;
            memcpy(path, found, strlen(found) + 1);
        }
    }
    line_path[0] = 0;
    time_t door32_time;
    if (nocase_find(dir, search_names[POS_DOOR32], found, sizeof found, &door32_time)) {
        if (best < 0 || door32_time > best_time + NEWER_BY) {
            best = POS_DOOR32;
            memcpy(path, found, strlen(found) + 1);
        } else if (door32_time >= best_time - NEWER_BY) {
            memcpy(line_path, found, strlen(found) + 1);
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

constexpr int SEARCH_DIRS_MAX = 2 + sizeof board_dirs / sizeof board_dirs[0];

// The directories searched, in order: info_path (when not empty), the
// current directory, then those that RA, QUICK, PCB and BBS name, each when
// set.  Returns how many.
static int search_dirs(char dirs[SEARCH_DIRS_MAX][DROP_PATH_CAP])
{
    int count = 0;
    if (od_control.info_path[0] && dos_path(od_control.info_path, dirs[count], DROP_PATH_CAP)) count++;
    copy_dir(dirs[count++], ".");
    for (const char *var : board_dirs) {
        const char *value = getenv(var);
        if (value && dos_path(value, dirs[count], DROP_PATH_CAP)) count++;
    }
    return count;
}

void dropfile_describe_search(char *detail)
{
    detail[0] = 0;
    startup_detail_add(detail, "Looked for ");
    char node_name[13];
    dropfile_node_name(od_control.od_node, node_name);
    const bool node_is_dorinfo1 = strcmp(node_name, "DORINFO1.DEF") == 0;
    // In the order they are tried.
    for (int i = 0; i < SEARCH_NAMES; i++) {
        const int pos = try_order[i];
        if (pos == POS_DORINFO1 && node_is_dorinfo1) continue;   // already named
        if (i > 0) startup_detail_add(detail, ", ");
        startup_detail_add(detail, dropfile_search_name(pos, od_control.od_node, node_name));
    }
    startup_detail_add(detail, " (any case) in ");
    char dirs[SEARCH_DIRS_MAX][DROP_PATH_CAP];
    const int count = search_dirs(dirs);
    // The configured path is listed as a directory only when it is one;
    // a file or a missing directory is said to be so.
    char info[DROP_PATH_CAP], named[DROP_PATH_CAP];
    const char *note = nullptr, *noted = info;
    if (od_control.info_path[0] && dos_path(od_control.info_path, info, sizeof info)) {
        struct stat st;
        if (nocase_resolve(info, named, sizeof named)) {
            note = " is a file of none of these names";
            noted = named;
        } else if (stat(info, &st) != 0) {
            note = " does not exist";
        } else if (!S_ISDIR(st.st_mode)) {
            note = " is no directory";
        }
    }
    for (int i = note ? 1 : 0, listed = 0; i < count; i++, listed++)
        startup_detail_add(detail, listed ? ", " : "", dirs[i]);
    if (note) startup_detail_add(detail, "; the drop-file path (-D or BBSDir) ", noted, note);
}

bool dropfile_locate(char *path, char *dir, int *position, char *line_path, bool *named_file)
{
    line_path[0] = 0;
    *named_file = false;
    char info[DROP_PATH_CAP];
    bool have_info = od_control.info_path[0] != 0 && dos_path(od_control.info_path, info, sizeof info);

    // A file named directly, found as the board wrote its name.
    char named[DROP_PATH_CAP];
    if (have_info && nocase_resolve(info, named, sizeof named)) {
        int pos = dropfile_position_of(named, od_control.od_node);
        if (pos >= 0) {
            copy_dir(path, named);
            const char *slash = strrchr(named, '/');
            if (!slash) copy_dir(dir, ".");
            else if (slash == named) copy_dir(dir, "/");
            else {
                named[slash - named] = 0;
                copy_dir(dir, named);
            }
            *position = pos;
            *named_file = true;
            return true;
        }
    }

    char dirs[SEARCH_DIRS_MAX][DROP_PATH_CAP];
    const int count = search_dirs(dirs);
    for (int i = 0; i < count; i++) {
        if (search_dir(dirs[i], path, position, line_path)) {
            copy_dir(dir, dirs[i]);
            return true;
        }
    }
    return false;
}
