// Finding and opening NOEDIT.TXT, and the one line that says how; see
// noedit_open.h.
#include "users/noedit_open.h"

#include "users/noedit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

No_Edit_Report No_Edit_List;

static const char List_Name[] = "NOEDIT.TXT";
static const char Door_Place[] = "the door's directory";
static const char Config_Place[] = "door.cfg's directory";

constexpr int ENTRIES_MAX = 2;           // a second one is all it takes to refuse
constexpr size_t ENTRY_NAME_SIZE = 256;  // a file name, as the system takes it
constexpr int LINE_SIZE = 80;            // as Read_A_Line reads one

/* ==== The directories and the files in them ==== */

// dir + "/" + name into out; false when it does not fit.
static bool join_path(const char *dir, const char *name, char *out)
{
    const bool root = strcmp(dir, "/") == 0;
    const int n = snprintf(out, NOEDIT_PATH_SIZE, "%s%s%s", dir, root ? "" : "/", name);
    return n > 0 && (size_t)n < NOEDIT_PATH_SIZE;
}

static void set_unreadable(const char *path, const char *place, const char *why)
{
    No_Edit_List.found = NOEDIT_UNREADABLE;
    if (path != No_Edit_List.path) snprintf(No_Edit_List.path, sizeof No_Edit_List.path, "%s", path);
    No_Edit_List.place = place;
    snprintf(No_Edit_List.why, sizeof No_Edit_List.why, "%s", why);
}

// The directories the list is looked in: the door's, and door.cfg's when
// that is another.
static void list_directories(void)
{
    No_Edit_Report &r = No_Edit_List;
    if (!getcwd(r.dirs[0], sizeof r.dirs[0])) snprintf(r.dirs[0], sizeof r.dirs[0], ".");
    r.dir_place[0] = Door_Place;
    r.dir_count = 1;
    const char *config = od_config_dir();
    if (config && strcmp(config, r.dirs[0]) != 0) {
        snprintf(r.dirs[1], sizeof r.dirs[1], "%s", config);
        r.dir_place[1] = Config_Place;
        r.dir_count = 2;
    }
}

// True when the two paths lead to one file (a link beside the list, or a
// second name of it).
static bool same_file(const char *a, const char *b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Finds the one list of the directories into No_Edit_List.path and .place;
// false when none was found or the finding itself settled the list as
// unreadable (found says which).
static bool find_the_list(void)
{
    No_Edit_Report &r = No_Edit_List;
    char path[NOEDIT_PATH_SIZE], why[OD_LIST_WHY_SIZE];
    for (int d = 0; d < r.dir_count; d++) {
        char names[ENTRIES_MAX][ENTRY_NAME_SIZE];
        const int count = od_nocase_entries(r.dirs[d], List_Name, names[0], ENTRY_NAME_SIZE, ENTRIES_MAX);
        if (count < 0) {
            // A list in another case there could not be seen: none is
            // taken for certain.
            snprintf(why, sizeof why, "its directory cannot be read (%s), so the door cannot see whether a "
                                      "list is there", strerror(errno));
            join_path(r.dirs[d], List_Name, path);
            set_unreadable(path, r.dir_place[d], why);
            return false;
        }
        for (int i = 0; i < count; i++) {
            if (i >= ENTRIES_MAX) {
                snprintf(why, sizeof why, "more files in %.600s are named NOEDIT.TXT in some case, and the "
                                          "door cannot tell which is meant (keep one)", r.dirs[d]);
                set_unreadable(r.path, r.place, why);
                return false;
            }
            if (!join_path(r.dirs[d], names[i], path)) {
                set_unreadable(r.dirs[d], r.dir_place[d], "its path is too long to be opened");
                return false;
            }
            if (!r.path[0]) {
                memcpy(r.path, path, sizeof path);
                r.place = r.dir_place[d];
                continue;
            }
            if (same_file(r.path, path)) continue;
            snprintf(why, sizeof why, "%.600s (%s) is a list too, and the door cannot tell which is meant "
                                      "(keep one)", path, r.dir_place[d]);
            set_unreadable(r.path, r.place, why);
            return false;
        }
    }
    return r.path[0] != 0;
}

/* ==== Opening ==== */

// The lines of the list that name someone.
static int count_names(FILE *f)
{
    char Line[LINE_SIZE];
    int names = 0;
    rewind(f);
    for (;;) {
        const int n = Read_A_Line(f, Line);
        if (n < 0) break;
        if (n > 1) names++;
        if (feof(f)) break;
    }
    rewind(f);
    return names;
}

void Close_No_Edit_List(void)
{
    if (nfp) fclose(nfp);
    if (nfp_other) fclose(nfp_other);
    nfp = nfp_other = nullptr;
    No_Edit_All = 0;
}

void Open_No_Edit_List(void)
{
    Close_No_Edit_List();
    memset(&No_Edit_List, 0, sizeof No_Edit_List);
    list_directories();
    if (!find_the_list()) {
        No_Edit_All = No_Edit_List.found == NOEDIT_UNREADABLE;
        return;
    }
    tODList list;
    od_open_list(No_Edit_List.path, &list);
    memcpy(No_Edit_List.why, list.why, sizeof list.why);
    if (list.status != OD_LIST_READ) {
        No_Edit_List.found = list.status == OD_LIST_UNTRUSTED ? NOEDIT_UNTRUSTED : NOEDIT_UNREADABLE;
        No_Edit_All = 1;
        return;
    }
    No_Edit_List.found = NOEDIT_READ;
    No_Edit_List.reading = list.reading;
    nfp = list.list;
    nfp_other = list.other;
    No_Edit_List.names = count_names(nfp);
}

/* ==== The line that says how ==== */

static const char *reading_name(int reading)
{
    switch (reading) {
    case OD_TEXT_UTF8: return "UTF-8";
    case OD_TEXT_UTF16LE: return "UTF-16LE";
    case OD_TEXT_UTF16BE: return "UTF-16BE";
    default: return "GB2312";
    }
}

void Describe_No_Edit_List(char *text, size_t cap)
{
    const No_Edit_Report &r = No_Edit_List;
    switch (r.found) {
    case NOEDIT_NONE:
        if (r.dir_count > 1)
            snprintf(text, cap, "no NOEDIT.TXT in %s (%s) nor in %s (%s): every user's level can be changed",
                     r.dirs[0], r.dir_place[0], r.dirs[1], r.dir_place[1]);
        else
            snprintf(text, cap, "no NOEDIT.TXT in %s (%s): every user's level can be changed", r.dirs[0],
                     r.dir_place[0]);
        break;
    case NOEDIT_UNREADABLE:
        snprintf(text, cap, "%s (%s) cannot be read: %s: nobody's level can be changed", r.path, r.place,
                 r.why);
        break;
    case NOEDIT_UNTRUSTED:
        snprintf(text, cap, "%s", r.why);
        break;
    default:
        if (r.reading == OD_TEXT_BOTH)
            snprintf(text, cap, "%s (%s) reads both as GB2312 and as UTF-8, a name in either reading "
                                "protected (a byte-order mark, or FileCharset in door.cfg, says which "
                                "it is), %d name%s",
                     r.path, r.place, r.names, r.names == 1 ? "" : "s");
        else
            snprintf(text, cap, "%s (%s) read as %s, %d name%s", r.path, r.place, reading_name(r.reading),
                     r.names, r.names == 1 ? "" : "s");
        break;
    }
    // Paths are outside text: no control byte reaches the log or a terminal.
    safe_text_in_place(text);
}
