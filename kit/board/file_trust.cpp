// The settings files' owner and mode rule, and the failed start it gives.
#include "kit/board/file_trust.h"

#include "kit/board/logfile.h"
#include "kit/board/read_open.h"
#include "kit/board/startup_report.h"
#include "kit/odkit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Decides from a file's type, owner and mode bits whether it may serve as a settings file, and
// words the refusal. A path is first opened, so that both checks judge the status of a descriptor.
// The caller owns the note buffer: it is empty after a pass and holds the reason after a refusal,
// ready to be passed on to the log and the start-up report.
constexpr mode_t WRITE_BY_OTHERS = S_IWGRP | S_IWOTH;
constexpr uid_t ROOT_UID = 0;

// The user's name, or "uid N" without one.
static std::string user_name(uid_t uid)
{
    char buffer[1024];
    struct passwd entry, *found = nullptr;
    // A uid without an entry also returns 0, with found left null, so both are tested.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name[0])
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

// The file's path as the system resolves it (the descriptor's own name in
// /proc), else path made absolute from the current directory.
static std::string shown_path(int fd, const char *path)
{
    char link[64], target[1024];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no terminating NUL, so the string is built from n. A descriptor of -1 goes
    // straight to the fallback.
    const ssize_t n = fd >= 0 ? readlink(link, target, sizeof target - 1) : -1;
    if (n > 0 && target[0] == '/') return std::string(target, static_cast<size_t>(n));
    char cwd[1024];
    if (path[0] != '/' && getcwd(cwd, sizeof cwd)) return std::string(cwd) + "/" + path;
    return path;
}

static void put_note(char *note, const std::string &text)
{
    // Paths are outside text: no control byte reaches a terminal or the log.
    safe_text_copy(note, FILE_TRUST_NOTE_SIZE, text.c_str());
}

static bool judge(const struct stat &st, const std::string &path, char *note)
{
    const uid_t door_user = geteuid();
    const bool owner_ok = st.st_uid == door_user || st.st_uid == ROOT_UID;
    // Mode 0644 passes; 0664 leaves the group's write bit 0020 and fails.
    const bool mode_ok = (st.st_mode & WRITE_BY_OTHERS) == 0;
    if (!S_ISREG(st.st_mode)) {
        put_note(note, "Settings file " + path + " not used: it is no regular file");
        return false;
    }
    if (owner_ok && mode_ok) return true;
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    std::string text = "Settings file " + path + " not used: it belongs to " + user_name(st.st_uid) +
                       " and has mode " + mode + "; a settings file must belong to " + user_name(door_user) +
                       (door_user == ROOT_UID ? "" : " or root") +
                       " and be writable by nobody else. To use it:";
    if (!owner_ok) text += " chown " + user_name(door_user) + " " + path + ";";
    if (!mode_ok) text += " chmod go-w " + path + ";";
    // Each remedy ends in a semicolon, and at least one was added because the case with both tests
    // passed has returned; this drops the last one.
    text.pop_back();
    put_note(note, text);
    return false;
}

bool file_trust_check(int fd, const char *path, char *note)
{
    note[0] = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        put_note(note, "Settings file " + shown_path(fd, path) + " not used: " + strerror(errno));
        return false;
    }
    return judge(st, shown_path(fd, path), note);
}

bool file_trust_check_path(const char *path, char *note)
{
    note[0] = 0;
    const int fd = read_open_nowait(path);
    if (fd < 0) {
        put_note(note, "Settings file " + shown_path(-1, path) + " not used: " + strerror(errno));
        return false;
    }
    // Judging the descriptor, not the path again, ties the answer to the file that was opened.
    const bool trusted = file_trust_check(fd, path, note);
    close(fd);
    return trusted;
}

void file_trust_refuse_start(const char *note)
{
    // Logged first, since startup_fail does not come back.
    log_start_failure(note);
    startup_fail("A settings file that others may write is not used.", note);
}

void od_log_refusal(const char *text)
{
    // The result is ignored: the start-up note is made even when the log does not take the line.
    od_log_write(text);
    startup_note(text);
}
