// The log file of the calls: opened for appending at the end of start-up,
// a heading line with the date and the program's name, one entry line per
// event with the time, the closing entry at the end of the call.  Lines end
// in CR LF.
#include "kit/board/logfile.h"

#include "kit/board/dos_path.h"
#include "kit/board/kit_values.h"
#include "kit/line/clock.h"
#include "kit/odkit.h"
#include "kit/line/safe_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static FILE *log_fp;
static bool log_closed;   // closed for good: nothing more in this run
// What log_open took from od_control at the start of the call: whether
// logging is off, and the message table the entries are written from.
static bool log_disabled;
static const char *messages[OD_LOG_MESSAGES];

constexpr size_t ENTRY_CAP = 1024;    // text of one entry: room for lines naming files by full path
constexpr size_t NAME_CAP = sizeof od_control.od_logfile_name;
constexpr mode_t LOG_FILE_MODE = 0640;   // the board's staff may read it; nobody else writes it
constexpr char NOT_REGULAR_TEXT[] = "not a regular file";
constexpr int MSG_ERRORLEVEL = 5;
constexpr int MSG_ENTERING = OD_LOG_ENTERING;

static const char *const standard_messages[OD_LOG_MESSAGES] = {
    "Carrier lost, exiting door",
    "System operator terminating call, exiting door",
    "User's time limit expired, exiting door",
    "User keyboard inactivity time limit exceeded, exiting door",
    "System operator returning user to BBS, exiting door",
    "Exiting door with errorlevel %d",
    "Invoking operating system shell",
    "Returning from operating system shell",
    "User paging system operator",
    "Entering sysop chat mode",
    "Terminating sysop chat mode",
    "%s entering door",
    "Reason for chat: %s",
    "Exiting door",
};
static const char *const day_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char *const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void log_fill_tables(void)
{
    for (int i = 0; i < OD_LOG_MESSAGES; i++)
        if (!od_control.od_logfile_messages[i]) od_control.od_logfile_messages[i] = standard_messages[i];
    for (int i = 0; i < 7; i++)
        if (!od_control.od_day[i]) od_control.od_day[i] = day_names[i];
    for (int i = 0; i < 12; i++)
        if (!od_control.od_month[i]) od_control.od_month[i] = month_names[i];
}

static struct tm now(void)
{
    time_t t = clock_wall();
    struct tm local;
    if (!localtime_r(&t, &local)) memset(&local, 0, sizeof local);
    return local;
}

// A message of the table with its one argument put in place of "%s" or
// "%d".  The table may come from the program, so it is never handed to a
// printf-style function as a format.
static void fill_message(char *out, size_t cap, const char *pattern, const char *arg)
{
    size_t n = 0;
    for (const char *p = pattern; *p && n + 1 < cap; p++) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && arg) {
            for (const char *a = arg; *a && n + 1 < cap; a++) out[n++] = *a;
            arg = nullptr;
            p++;
        } else if (p[0] == '%' && p[1] == '%') {
            out[n++] = '%';
            p++;
        } else {
            out[n++] = *p;
        }
    }
    out[n] = 0;
}

bool od_log_write(const char *text)
{
    if (log_disabled) return true;
    if (!log_fp) return false;
    // Entries carry outside text (names, lines of the board's files): no
    // control byte of it reaches the log or a terminal that shows it.
    char shown[ENTRY_CAP];
    safe_text_copy(shown, sizeof shown, text);
    // Both forms are equally wide: a one-digit hour takes a blank in place
    // of the leading zero.
    struct tm t = now();
    if (t.tm_hour >= 10)
        fprintf(log_fp, "> %02d:%02d:%02d  %s\r\n", t.tm_hour, t.tm_min, t.tm_sec, shown);
    else
        fprintf(log_fp, ">  %d:%02d:%02d  %s\r\n", t.tm_hour, t.tm_min, t.tm_sec, shown);
    return fflush(log_fp) == 0;
}

// Why the log could not be opened, for the sysop's console; empty when
// it was opened or not wanted.
static char failure_note[LOG_FAILURE_NOTE_SIZE];

// path made absolute (from the current directory) into out, so that the
// sysop sees which directory is meant.
static void absolute_name(const char *path, char *out, size_t cap)
{
    char cwd[LOG_FAILURE_NOTE_SIZE / 2];
    const bool relative = path[0] != '/' && getcwd(cwd, sizeof cwd);
    snprintf(out, cap, "%s%s%s", relative ? cwd : "", relative ? "/" : "", path);
}

// "No log: <path>: <cause>", the path made absolute.  error 0: the name is
// there but is no regular file.
static void log_note_failure(const char *path, int error)
{
    char name[LOG_FAILURE_NOTE_SIZE];
    absolute_name(path, name, sizeof name);
    char note[LOG_FAILURE_NOTE_SIZE + 64];
    snprintf(note, sizeof note, "No log: %s: %s", name, error ? strerror(error) : NOT_REGULAR_TEXT);
    safe_text_copy(failure_note, sizeof failure_note, note);
}

// Opens path for appending, creating it without a write bit for others.
// Only a regular file is taken: the name is not followed when it is a
// symbolic link (another local user could point it at any file the door's
// user may write), and a FIFO or a device neither blocks the door nor gets
// the log.  Returns the stream, or null with *error set (0 when the name is
// there but is no regular file).
static FILE *open_regular(const char *path, int *error)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, LOG_FILE_MODE);
    if (fd < 0) {
        // ELOOP: a symbolic link; ENXIO: a FIFO nobody reads; EISDIR.
        *error = errno == ELOOP || errno == ENXIO || errno == EISDIR ? 0 : errno;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = 0;
        close(fd);
        return nullptr;
    }
    FILE *fp = fdopen(fd, "ab");
    if (!fp) {
        *error = errno;
        close(fd);
    }
    return fp;
}

const char *log_open_failure(void) { return failure_note[0] ? failure_note : nullptr; }

int od_log_check(char *why, size_t cap)
{
    if (od_control.od_logfile_disable) {
        snprintf(why, cap, "off (DisableLogging)");
        return 1;
    }
    const char *configured = od_control.od_logfile_name[0] ? od_control.od_logfile_name : "DOOR.LOG";
    char path[NAME_CAP], name[LOG_FAILURE_NOTE_SIZE];
    if (!dos_path(configured, path, sizeof path)) {
        snprintf(why, cap, "%s: %s", configured, strerror(ENAMETOOLONG));
        return 0;
    }
    absolute_name(path, name, sizeof name);
    struct stat st;
    if (lstat(path, &st) != 0) {
        if (errno != ENOENT) {
            snprintf(why, cap, "%s: %s", name, strerror(errno));
            return 0;
        }
        // Not there yet: the door creates it in its directory.
        char dir[NAME_CAP];
        memcpy(dir, path, sizeof dir);
        char *slash = strrchr(dir, '/');
        if (!slash) memcpy(dir, ".", sizeof ".");
        else if (slash == dir) slash[1] = 0;
        else *slash = 0;
        if (faccessat(AT_FDCWD, dir, W_OK | X_OK, AT_EACCESS) != 0) {
            snprintf(why, cap, "%s: cannot be created: %s", name, strerror(errno));
            return 0;
        }
        snprintf(why, cap, "%s: not there yet, the door creates it", name);
        return 1;
    }
    if (!S_ISREG(st.st_mode)) {
        snprintf(why, cap, "%s: %s", name, NOT_REGULAR_TEXT);
        return 0;
    }
    const int fd = open(path, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        snprintf(why, cap, "%s: %s", name, strerror(errno));
        return 0;
    }
    close(fd);
    snprintf(why, cap, "%s: writable", name);
    return 1;
}

// Opens the log and writes its heading; false when it is not opened.
static bool open_with_heading(void)
{
    log_fill_tables();
    for (int i = 0; i < OD_LOG_MESSAGES; i++) messages[i] = od_control.od_logfile_messages[i];
    log_disabled = od_control.od_logfile_disable;
    if (log_disabled || log_fp || log_closed) return false;
    if (!od_control.od_logfile_name[0]) memcpy(od_control.od_logfile_name, "DOOR.LOG", sizeof "DOOR.LOG");

    char path[NAME_CAP];
    if (!dos_path(od_control.od_logfile_name, path, sizeof path)) {
        log_note_failure(od_control.od_logfile_name, ENAMETOOLONG);
        return false;
    }
    // A relative name counts from the start directory, where the door
    // opens its log before DoorDir moves it; a program that opens the log
    // after the move finds the same file.
    char from_start[KIT_START_DIR_SIZE + NAME_CAP];
    const char *start_dir = kit_config_start_dir();
    if (path[0] != '/' && start_dir) {
        snprintf(from_start, sizeof from_start, "%s/%s", start_dir, path);
    } else {
        memcpy(from_start, path, sizeof path);
    }
    int error = 0;
    log_fp = open_regular(from_start, &error);
    if (!log_fp) {
        log_note_failure(from_start, error);
        return false;
    }

    struct tm t = now();
    fprintf(log_fp, "\r\n----------  %s %02d %s %02d, %s\r\n",
            od_control.od_day[t.tm_wday % 7], t.tm_mday, od_control.od_month[t.tm_mon % 12],
            t.tm_year % 100, od_control.od_prog_name);
    return true;
}

void log_start_failure(const char *text)
{
    if (!od_control.od_logfile || !open_with_heading()) return;
    od_log_write(text);
    fclose(log_fp);
    log_fp = nullptr;
    log_closed = true;
}

void log_open(void)
{
    if (!open_with_heading()) return;
    char entry[ENTRY_CAP];
    fill_message(entry, sizeof entry, messages[MSG_ENTERING], od_control.user_name);
    od_log_write(entry);
}

bool log_write_message(int index)
{
    if (index < 0 || index >= OD_LOG_MESSAGES || !messages[index]) return false;
    return od_log_write(messages[index]);
}

void log_close(int message_index, int errorlevel)
{
    if (!log_fp) return;
    char entry[ENTRY_CAP];
    if (message_index >= 0 && message_index < OD_LOG_MESSAGES) {
        fill_message(entry, sizeof entry, messages[message_index], nullptr);
    } else {
        char number[12];
        snprintf(number, sizeof number, "%d", errorlevel);
        fill_message(entry, sizeof entry, messages[MSG_ERRORLEVEL], number);
    }
    od_log_write(entry);
    fclose(log_fp);
    log_fp = nullptr;
    log_closed = true;
}

void log_reset(void)
{
    failure_note[0] = 0;
    log_disabled = false;
    if (log_fp) fclose(log_fp);
    log_fp = nullptr;
    log_closed = false;
}
