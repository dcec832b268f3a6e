// The configuration file reader: finds "door.cfg" (or the file named with
// -C), takes each line apart into an upper-cased keyword and a value, and
// hands every keyword line to the kit's keyword table and then to the
// program's own handler in od_control.od_config_function.
#include "kit/board/config_file.h"
#include "kit/board/keywords.h"
#include "kit/board/file_charset.h"
#include "kit/board/file_trust.h"

#include "kit/board/nocase_path.h"
#include "kit/board/read_open.h"
#include "kit/board/startup_report.h"
#include "kit/odkit.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

constexpr size_t CONFIG_LINE_MAX = 256;            // characters, line end included
constexpr size_t CONFIG_LINE_SIZE = CONFIG_LINE_MAX + 1;
constexpr size_t KEYWORD_MAX = 32;
constexpr size_t PATH_WORK_SIZE = 260;
static const char Default_Config_Name[] = "door.cfg";

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

/* ==== Taking a line apart ==== */

bool config_split_line(char *line, char *keyword, char **value)
{
    // A carriage return, line feed or ';' ends what the line says.
    line[strcspn(line, "\r\n;")] = 0;
    char *at = line;
    while (is_blank(*at)) at++;
    if (*at == 0) return false;

    size_t length = 0;
    for (; *at && !is_blank(*at); at++) {
        if (length < KEYWORD_MAX) {
            char c = *at;
            keyword[length++] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
        }
    }
    keyword[length] = 0;

    while (is_blank(*at)) at++;
    char *end = at + strlen(at);
    while (end > at && is_blank(end[-1])) end--;
    *end = 0;
    *value = at;
    return true;
}

/* ==== Reading lines ==== */

// Reads the next line in text mode (CR LF read as LF) into line: at most
// CONFIG_LINE_MAX characters, the line feed included.  The rest of a longer
// line is read past and dropped, so that its tail (the end of a comment, say)
// can never count as a line of its own.  Returns false at the end of the
// file.
static bool read_config_line(FILE *f, char *line)
{
    size_t length = 0;
    int c = EOF;
    while ((c = getc(f)) != EOF) {
        if (c == '\r') {
            int next = getc(f);
            if (next == '\n') c = '\n';
            else if (next != EOF) ungetc(next, f);
        }
        if (length < CONFIG_LINE_MAX) line[length++] = (char)c;
        if (c == '\n') break;
    }
    line[length] = 0;
    return length > 0;
}

static void read_config(FILE *f)
{
    char line[CONFIG_LINE_SIZE];
    char keyword[KEYWORD_MAX + 1];
    char *value = nullptr;
    while (read_config_line(f, line)) {
        if (!config_split_line(line, keyword, &value)) continue;
        kit_config_keyword(keyword, value);
        if (od_control.od_config_function) od_control.od_config_function(keyword, value);
    }
}

/* ==== Finding the file ==== */

// The name as a Linux path: a leading drive letter dropped and backslashes
// turned into slashes.  Returns false when the name has neither or does not
// fit.
static bool linux_form(const char *name, char *out, size_t size)
{
    bool has_drive = ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
                     name[1] == ':';
    if (!has_drive && !strchr(name, '\\')) return false;
    const char *from = has_drive ? name + 2 : name;
    size_t length = strlen(from);
    if (length == 0 || length >= size) return false;
    for (size_t i = 0; i <= length; i++) out[i] = from[i] == '\\' ? '/' : from[i];
    return true;
}

// The part behind the last '\' or ':', or null when there is no such part.
static const char *bare_name(const char *name)
{
    const char *bare = nullptr;
    for (const char *at = name; *at; at++) {
        if (*at == '\\' || *at == ':') bare = at + 1;
    }
    return (bare && *bare) ? bare : nullptr;
}

// Opens the regular file that path names, its name in any letter case (a
// board copied from DOS has DOOR.CFG).  A directory is no file.  found
// (PATH_WORK_SIZE bytes) gets the name as it is on disk.
static FILE *open_regular(const char *path, char *found)
{
    return nocase_resolve(path, found, PATH_WORK_SIZE) ? read_open_regular(found) : nullptr;
}

static FILE *open_config(const char *name, char *found)
{
    FILE *f = open_regular(name, found);
    if (f) return f;
    char converted[PATH_WORK_SIZE];
    if (linux_form(name, converted, sizeof converted)) {
        f = open_regular(converted, found);
        if (f) return f;
    }
    const char *bare = bare_name(name);
    return bare ? open_regular(bare, found) : nullptr;
}

// The names under which a named file was looked for, and where.
static void describe_search(const char *name, char *detail)
{
    detail[0] = 0;
    startup_detail_add(detail, "Looked for the configuration file as ", name);
    char converted[PATH_WORK_SIZE];
    if (linux_form(name, converted, sizeof converted)) startup_detail_add(detail, ", ", converted);
    if (const char *bare = bare_name(name)) startup_detail_add(detail, ", ", bare);
    char cwd[PATH_WORK_SIZE];
    startup_detail_add(detail, " (any case) from ", getcwd(cwd, sizeof cwd) ? cwd : "?");
}

// Where door.cfg was looked for when there was none, else empty; the file
// that was read, as found, else empty.
static char missing_config_dir[PATH_WORK_SIZE];
static char config_found[PATH_WORK_SIZE];
static char config_dir[PATH_MAX];

const char *od_config_missing_dir(void)
{
    return missing_config_dir[0] ? missing_config_dir : nullptr;
}

const char *od_config_path(void)
{
    return config_found[0] ? config_found : nullptr;
}

const char *od_config_dir(void)
{
    return config_dir[0] ? config_dir : nullptr;
}

// The directory of the file found, taken while the current directory is
// still the one its name counts from (a DoorDir moves the door later).
static void note_config_dir(void)
{
    char resolved[PATH_MAX];
    config_dir[0] = 0;
    if (!realpath(config_found, resolved)) return;
    char *slash = strrchr(resolved, '/');
    if (!slash) return;
    if (slash == resolved) slash[1] = 0;   // a file in the root
    else *slash = 0;
    memcpy(config_dir, resolved, strlen(resolved) + 1);
}

// Why the file found was not used (others may write it), else empty.
static char config_refusal[FILE_TRUST_NOTE_SIZE];

const char *od_config_refusal(void)
{
    return config_refusal[0] ? config_refusal : nullptr;
}

int config_file_load(void)
{
    bool named = od_control.od_config_filename != nullptr;
    const char *name = named ? od_control.od_config_filename : Default_Config_Name;
    missing_config_dir[0] = 0;
    config_found[0] = 0;
    config_dir[0] = 0;
    config_refusal[0] = 0;
    FILE *f = open_config(name, config_found);
    if (!f) {
        config_found[0] = 0;
        if (named) return OD_CONFIG_UNOPENED;
        // The kit runs without one; the program can say where it was looked
        // for when a setting it needs is missing.
        if (!getcwd(missing_config_dir, sizeof missing_config_dir))
            memcpy(missing_config_dir, ".", sizeof ".");
        return OD_CONFIG_ABSENT;
    }
    if (!file_trust_check(fileno(f), name, config_refusal)) {
        fclose(f);
        return OD_CONFIG_UNTRUSTED;
    }
    note_config_dir();
    f = file_charset_open_as_gb(f, name, true);   // a door.cfg in UTF-8 reads as GB2312
    read_config(f);
    fclose(f);
    return OD_CONFIG_READ;
}

void config_file_read(void)
{
    const int status = config_file_load();
    if (status == OD_CONFIG_UNTRUSTED) file_trust_refuse_start(config_refusal);
    if (status != OD_CONFIG_UNOPENED) return;
    od_control.od_error = ERR_FILEOPEN;
    char detail[STARTUP_DETAIL_SIZE];
    describe_search(od_control.od_config_filename, detail);
    startup_fail("Unable to access configuration file.", detail);
}
