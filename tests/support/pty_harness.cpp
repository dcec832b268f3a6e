// Runs the door under a pseudo-terminal for end-to-end tests, either as the
// local console (the pty is its controlling terminal) or as a caller (the
// pty is the line that DOOR_SERIAL names).  Every wait is bounded, and the
// door is killed and reaped when the run goes out of scope.
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kSendTimeoutMs = 2000;
constexpr int kSettleLimitMs = 10000;   // settle gives up on endless output
constexpr int kReadChunk = 4096;

// Variables that would let the caller's own environment decide what the
// door does: locale, drop-file directories, node, line.
bool replaced_by_harness(const std::string &entry)
{
    static const char *const names[] = {"LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE", "TERM",
                                        "DOOR_SERIAL", "TASK", "RA", "QUICK", "PCB", "BBS"};
    for (const char *name : names) {
        size_t n = strlen(name);
        if (entry.compare(0, n, name) == 0 && entry.size() > n && entry[n] == '=') return true;
    }
    return false;
}

void set_entry(std::vector<std::string> &env, const std::string &entry)
{
    std::string key = entry.substr(0, entry.find('=') + 1);
    for (std::string &e : env)
        if (e.compare(0, key.size(), key) == 0) {
            e = entry;
            return;
        }
    env.push_back(entry);
}

std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> p;
    for (std::string &s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// In the door's child: standard output to the file at path, created or
// emptied.
void send_stdout_to(const std::string &path)
{
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || dup2(out, 1) < 0) _exit(125);
    close(out);
}

}  // namespace

long long monotonic_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

DoorRun::~DoorRun()
{
    if (pid_ > 0 && !exited_) {
        kill(-pid_, SIGKILL);   // the door leads its own session and group
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {}
    }
    if (fd_ >= 0) close(fd_);
    if (slave_fd_ >= 0) close(slave_fd_);
    if (err_fd_ >= 0) close(err_fd_);
}

bool DoorRun::start(const std::string &dir, const std::vector<std::string> &args,
                    DoorSide side, const std::vector<std::string> &env)
{
    if (pid_ > 0 || access(program_.c_str(), X_OK) != 0) return false;
    std::vector<std::string> argv_s{program_};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    // The sysop names his terminal, as a board on the sysop's own terminal
    // does: the door's first option (also behind a program that runs the
    // door, such as setpriv), so that no option's words take it.
    if (side == DoorSide::Local)
        for (size_t i = 0; i < argv_s.size(); i++)
            if (argv_s[i] == ZEVOZIVU_BIN) {
                argv_s.insert(argv_s.begin() + static_cast<long>(i) + 1, "-SYSOPCONSOLE");
                break;
            }

    std::vector<std::string> env_s;
    for (char **e = environ; *e; ++e)
        if (!replaced_by_harness(*e)) env_s.push_back(*e);
    env_s.push_back("LANG=zh_CN.GB2312");
    env_s.push_back("TERM=xterm");

    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;

    // The door's standard error goes to an unlinked file, so that a sanitizer
    // report or a crash message can be shown by the test.
    char err_path[] = "/tmp/zevozivu-stderr-XXXXXX";
    err_fd_ = mkstemp(err_path);
    if (err_fd_ < 0) return false;
    unlink(err_path);

    if (side == DoorSide::Caller) {
        if (openpty(&fd_, &slave_fd_, nullptr, nullptr, &ws) != 0) return false;
        // Raw from the start, so keys sent before the door sets up the line
        // are neither echoed nor cooked.
        struct termios t;
        if (tcgetattr(slave_fd_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(slave_fd_, TCSANOW, &t);
        }
        char name[128];
        if (ttyname_r(slave_fd_, name, sizeof name) != 0) return false;
        line_path_ = name;
        env_s.push_back("DOOR_SERIAL=" + line_path_);
    }
    for (const std::string &e : env) set_entry(env_s, e);

    std::vector<char *> argv_p = pointers(argv_s);
    std::vector<char *> env_p = pointers(env_s);

    if (side == DoorSide::Local || side == DoorSide::CallerPty) {
        pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            dup2(err_fd_, 2);
            close(err_fd_);
            if (!stdout_file_.empty()) send_stdout_to(stdout_file_);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execve(argv_p[0], argv_p.data(), env_p.data());
            _exit(127);
        }
    } else {
        pid_ = fork();
        if (pid_ == 0) {
            setsid();   // no controlling terminal: the local screen is not drawn
            int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            if (!stdout_file_.empty()) send_stdout_to(stdout_file_);
            dup2(err_fd_, 2);
            for (int fd : {null_fd, err_fd_, fd_, slave_fd_})
                if (fd > 2) close(fd);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execve(argv_p[0], argv_p.data(), env_p.data());
            _exit(127);
        }
    }
    if (pid_ < 0) return false;
    if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return true;
}

void DoorRun::attach_line(int fd)
{
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    ended_ = false;
    if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

void DoorRun::send(const std::string &bytes)
{
    size_t done = 0;
    const long long deadline = monotonic_ms() + kSendTimeoutMs;
    while (fd_ >= 0 && done < bytes.size() && monotonic_ms() < deadline) {
        ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            // The door is not reading: keep its output flowing meanwhile.
            pump(10);
        }
    }
}

void DoorRun::hang_up()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool DoorRun::pump(int timeout_ms)
{
    if (fd_ < 0 || ended_) {
        usleep(static_cast<useconds_t>(timeout_ms) * 1000);
        return false;
    }
    struct pollfd p = {fd_, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r <= 0) return false;
    char buf[kReadChunk];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
        model_.feed(buf, static_cast<size_t>(n));
        raw_.append(buf, static_cast<size_t>(n));
        return true;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // The other side closed (the local door ended); nothing more comes.
        ended_ = true;
    }
    return false;
}

bool DoorRun::wait_for_text(const std::string &text, int timeout_ms)
{
    return wait_until([&] { return model_.contains(text); }, timeout_ms);
}

void DoorRun::settle(int quiet_ms)
{
    const long long limit = monotonic_ms() + kSettleLimitMs;
    while (pump(quiet_ms) && monotonic_ms() < limit) {}
}

int DoorRun::wait_exit(int timeout_ms)
{
    if (pid_ <= 0) return -1;
    const long long deadline = monotonic_ms() + timeout_ms;
    while (!exited_) {
        pid_t r = waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            break;
        }
        if (r < 0 && errno != EINTR) return -1;
        if (monotonic_ms() >= deadline) return -1;
        pump(20);   // the door may block on a full pty while it ends
    }
    // What the door wrote just before it ended is still in the pty.
    while (pump(20)) {}
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

std::string DoorRun::errors() const
{
    std::string text;
    if (err_fd_ < 0) return text;
    char buf[kReadChunk];
    off_t at = 0;
    for (ssize_t n; (n = pread(err_fd_, buf, sizeof buf, at)) > 0; at += n) text.append(buf, n);
    return text;
}

// Where a TempDir that could not be made points: a directory that does not
// exist, so that the failed test writes nothing anywhere.
static const char NO_TEMP_DIR[] = "/nonexistent/zevozivu-test-no-temporary-directory";

TempDir::TempDir()
{
    char templ[] = "/tmp/zevozivu-test-XXXXXX";
    if (mkdtemp(templ)) {
        path_ = templ;
        made_ = true;
        return;
    }
    ADD_FAILURE() << "cannot make a temporary directory " << templ << ": " << strerror(errno);
    path_ = NO_TEMP_DIR;
}

TempDir::~TempDir()
{
    if (!made_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
