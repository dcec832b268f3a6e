// The custom door information file: a board's own caller file, named by
// CustomFileName and read one line per CustomFileLine keyword, each line
// interpreted by its line type.  Owns the open file while the configuration
// file is read.
#include "kit/board/custom_file.h"

#include "kit/board/dos_path.h"
#include "kit/board/kit_values.h"
#include "kit/board/paging_hours.h"
#include "kit/board/file_charset.h"
#include "kit/board/file_trust.h"
#include "kit/board/name_case.h"
#include "kit/board/number_text.h"
#include "kit/board/read_open.h"
#include "kit/odkit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

enum LineType {
    LT_IGNORE, LT_COMPORT, LT_FOSSILPORT, LT_MODEMBPS, LT_LOCALMODE,
    LT_USERNAME, LT_USERFIRSTNAME, LT_USERLASTNAME, LT_ALIAS, LT_HOURSLEFT,
    LT_MINUTESLEFT, LT_SECONDSLEFT, LT_ANSI, LT_AVATAR, LT_PAGEPAUSING,
    LT_SCREENLENGTH, LT_SCREENCLEARING, LT_SECURITY, LT_CITY, LT_NODE,
    LT_SYSOPNAME, LT_SYSOPFIRSTNAME, LT_SYSOPLASTNAME, LT_SYSTEMNAME, LT_RIP,
    LT_COUNT
};

static const char *const line_names[LT_COUNT] = {
    "IGNORE", "COMPORT", "FOSSILPORT", "MODEMBPS", "LOCALMODE",
    "USERNAME", "USERFIRSTNAME", "USERLASTNAME", "ALIAS", "HOURSLEFT",
    "MINUTESLEFT", "SECONDSLEFT", "ANSI", "AVATAR", "PAGEPAUSING",
    "SCREENLENGTH", "SCREENCLEARING", "SECURITY", "CITY", "NODE",
    "SYSOPNAME", "SYSOPFIRSTNAME", "SYSOPLASTNAME", "SYSTEMNAME", "RIP",
};
static_assert(sizeof line_names / sizeof line_names[0] ==
              sizeof od_control.od_cfg_lines / sizeof od_control.od_cfg_lines[0]);

const char *const *kit_custom_line_names(void) { return line_names; }

constexpr size_t JOINED_NAME_MAX = 79;        // longest name tried
constexpr size_t CUSTOM_LINE_MAX = 254;       // longest line read
constexpr size_t USER_FIRST_SIZE = 35;        // UserName: 34 characters
constexpr size_t SYSOP_FIRST_SIZE = 39;       // SysopName: 38 characters
constexpr size_t USER_NAME_SIZE = sizeof od_control.user_name;
constexpr size_t USER_HANDLE_SIZE = sizeof od_control.user_handle;
constexpr size_t LOCATION_SIZE = sizeof od_control.user_location;
constexpr size_t SYSOP_NAME_SIZE = sizeof od_control.sysop_name;
constexpr size_t SYSTEM_NAME_SIZE = sizeof od_control.system_name;

static FILE *custom_fp;
static char custom_path[PATH_MAX];   // the file opened, for the log
static time_t custom_written;

/* Opens path for reading when it is an ordinary file.  On a file system that
 * tells case apart, a name that differs from the one on disk only in case
 * (CALLINFO.TXT for callinfo.txt) is found as DOS would find it. */
static FILE *open_ordinary(const char *path)
{
    struct stat st;
    if (stat(path, &st) == 0) return read_open_regular(path);
    char dir[PATH_MAX];
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    if (slash) {
        size_t n = static_cast<size_t>(slash - path);
        if (n >= sizeof dir) return nullptr;
        memcpy(dir, path, n);
        dir[n] = '\0';
        if (n == 0) kit_copy(dir, sizeof dir, "/");
    } else {
        kit_copy(dir, sizeof dir, ".");
    }
    DIR *d = opendir(dir);
    if (!d) return nullptr;
    FILE *fp = nullptr;
    while (struct dirent *entry = readdir(d)) {
        if (strcasecmp(entry->d_name, base) != 0) continue;
        char found[PATH_MAX];
        int len = snprintf(found, sizeof found, "%s/%s", dir, entry->d_name);
        if (len < 0 || static_cast<size_t>(len) >= sizeof found) continue;
        if ((fp = read_open_regular(found))) break;
    }
    closedir(d);
    return fp;
}

/* Joins dir and name with a backslash, as the board writes paths, and tries
 * the result.  A joined name longer than 79 characters is not tried. */
static FILE *try_in_dir(const char *dir, const char *name)
{
    char joined[JOINED_NAME_MAX + 1];
    size_t dlen = strlen(dir);
    bool has_sep = dlen > 0 && (dir[dlen - 1] == '\\' || dir[dlen - 1] == '/');
    int len = snprintf(joined, sizeof joined, "%s%s%s", dir, has_sep ? "" : "\\", name);
    if (len < 0 || static_cast<size_t>(len) > JOINED_NAME_MAX) return nullptr;
    char native[PATH_MAX];
    if (!dos_path(joined, native, sizeof native)) return nullptr;
    FILE *fp = open_ordinary(native);
    if (!fp) return nullptr;
    char refusal[FILE_TRUST_NOTE_SIZE];
    if (!file_trust_check(fileno(fp), native, refusal)) file_trust_refuse_start(refusal);
    struct stat st;
    custom_written = fstat(fileno(fp), &st) == 0 ? st.st_mtime : 0;
    kit_copy(custom_path, sizeof custom_path, native);
    return file_charset_open_as_gb(fp, native, false);
}

static void set_opening_values(void)
{
    od_control.od_info_type = DROPFILE_CUSTOM;
    kit_copy(od_control.user_name, USER_NAME_SIZE, "Unknown User");
    kit_copy(od_control.user_location, LOCATION_SIZE, "Unknown Location");
    od_control.user_security = 1;
    od_control.user_timelimit = 0;
    od_control.user_ansi = true;
    od_control.user_avatar = false;
    od_control.user_rip = false;
    od_control.user_screen_length = 23;
    od_control.user_attribute = 6;
    od_control.od_page_pausing = true;
    od_control.od_page_len = 15;
}

void custom_file_open(const char *name)
{
    if (custom_fp || od_control.od_force_local) return;
    if (name[0] == '\0') return;
    const char *dirs[6] = {
        od_control.info_path[0] ? od_control.info_path : nullptr,
        ".",
        getenv("RA"), getenv("QUICK"), getenv("PCB"), getenv("BBS"),
    };
    for (const char *dir : dirs) {
        if (!dir) continue;
        custom_fp = try_in_dir(dir, name);
        if (custom_fp) break;
    }
    if (!custom_fp) return;
    kit_settings.custom_opened = true;
    set_opening_values();
}

const char *custom_file_opened(time_t *written)
{
    if (!kit_settings.custom_opened || !custom_path[0]) return nullptr;
    *written = custom_written;
    return custom_path;
}

void custom_file_close(void)
{
    if (custom_fp) fclose(custom_fp);
    custom_fp = nullptr;
}

/* Reads the next line of the custom file, at most 254 characters, without
 * its line end; the rest of a longer line is passed over.  False at the end
 * of the file. */
static bool read_custom_line(char *line)
{
    if (!fgets(line, CUSTOM_LINE_MAX + 1, custom_fp)) return false;
    size_t len = strlen(line);
    if (len > 0 && line[len - 1] == '\n') {
        line[--len] = '\0';
    } else {
        int c;
        while ((c = fgetc(custom_fp)) != EOF && c != '\n') {}
    }
    // Text mode: a CR before the line feed is part of the line end.
    if (len > 0 && line[len - 1] == '\r') line[--len] = '\0';
    return true;
}

/* Appends " " and text to a name-cased field, the whole cut to size. */
static void append_name(char *field, size_t size, const char *text)
{
    size_t used = strnlen(field, size - 1);
    kit_copy(field + used, size - used, " ");
    used = strnlen(field, size - 1);
    kit_copy(field + used, size - used, text);
    name_case(field);
}

static void set_name(char *field, size_t size, const char *text)
{
    kit_copy(field, size, text);
    name_case(field);
}

/* Minutes that a time line adds to the time limit.  Each number is at most
 * NUMBER_TEXT_LIMIT, so the sum stays far inside 64 bits. */
static int64_t time_line_minutes(int type, const char *line)
{
    TimeList t = kit_time_list(&line);
    int64_t a = t.number[0], b = t.number[1], c = t.number[2];
    int64_t minutes = 0;
    if (type == LT_HOURSLEFT) {
        minutes = a * 60;
    } else if (type == LT_MINUTESLEFT) {
        minutes = t.count <= 1 ? a : a * 60 + b;
    } else if (t.count <= 1) {
        minutes = a / 60;
    } else if (t.count == 2) {
        minutes = a + b / 60;
    } else {
        minutes = a * 60 + b + c / 60;
    }
    return minutes;
}

void custom_file_line(const char *type)
{
    if (!custom_fp) return;
    char line[CUSTOM_LINE_MAX + 1];
    if (!read_custom_line(line)) return;

    int lt = -1;
    for (int i = 0; i < LT_COUNT; i++) {
        const char *name = od_control.od_cfg_lines[i] ? od_control.od_cfg_lines[i]
                                                      : line_names[i];
        if (strcasecmp(type, name) == 0) { lt = i; break; }
    }

    switch (lt) {
    case LT_COMPORT:
        od_control.port = clamp_to<int16_t>(int64_t{kit_value_number(line)} - 1);
        break;
    case LT_FOSSILPORT:
        od_control.port = clamp_to<int16_t>(kit_value_number(line));
        break;
    case LT_MODEMBPS:
        od_control.baud = kit_value_number(line);
        break;
    case LT_LOCALMODE:
        if (kit_value_yes(line)) od_control.baud = 0;
        break;
    case LT_USERNAME:
    case LT_USERFIRSTNAME:
        set_name(od_control.user_name, USER_FIRST_SIZE, line);
        break;
    case LT_USERLASTNAME:
        append_name(od_control.user_name, USER_NAME_SIZE, line);
        break;
    case LT_ALIAS:
        set_name(od_control.user_handle, USER_HANDLE_SIZE, line);
        break;
    case LT_HOURSLEFT:
    case LT_MINUTESLEFT:
    case LT_SECONDSLEFT:
        od_control.user_timelimit = clamp_to<int16_t>(
            od_control.user_timelimit + time_line_minutes(lt, line));
        break;
    case LT_ANSI:
        od_control.user_ansi = kit_value_yes(line);
        break;
    case LT_AVATAR:
        od_control.user_avatar = kit_value_yes(line);
        break;
    case LT_PAGEPAUSING:
        od_control.od_page_pausing = kit_value_yes(line);
        break;
    case LT_SCREENLENGTH:
        od_control.user_screen_length = clamp_to<uint8_t>(kit_value_number(line));
        break;
    case LT_SCREENCLEARING:
        if (kit_value_yes(line)) od_control.user_attribute |= 2;
        else od_control.user_attribute &= static_cast<uint8_t>(~2);
        break;
    case LT_SECURITY:
        od_control.user_security = clamp_to<uint16_t>(kit_value_number(line));
        break;
    case LT_CITY:
        set_name(od_control.user_location, LOCATION_SIZE, line);
        break;
    case LT_NODE:
        kit_settings.node = clamp_to<int16_t>(kit_value_number(line));
        kit_settings.node_given = true;
        break;
    case LT_SYSOPNAME:
    case LT_SYSOPFIRSTNAME:
        set_name(od_control.sysop_name, SYSOP_FIRST_SIZE, line);
        break;
    case LT_SYSOPLASTNAME:
        append_name(od_control.sysop_name, SYSOP_NAME_SIZE, line);
        break;
    case LT_SYSTEMNAME:
        kit_copy(od_control.system_name, SYSTEM_NAME_SIZE, line);
        break;
    case LT_RIP:
        od_control.user_rip = kit_value_yes(line);
        break;
    default:   // Ignore, and types that are not in the table
        break;
    }
}
