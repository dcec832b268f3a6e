// The board-side launcher and the test's end of the caller's line.
#include "tests/support/door_launcher.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the door the way a board does, with no console, and works the caller's end of its line.
// BoardLaunch owns the process: start forks it with a controlled environment, wait_exit collects
// its status, and the destructor kills it if it is still running. LinePeer owns one descriptor,
// and pump feeds what arrives there to the terminal model and the raw output; its waits are built
// on that. The idle function of wait_exit lets a test go on pumping while the door ends. The
// socket helpers at the end supply the descriptor and the DOOR32.SYS text.
extern char **environ;

namespace {

constexpr int kSendTimeoutMs = 2000;
constexpr int kSettleLimitMs = 10000;

// Tells whether an inherited setting must be left out, so that the tests' outcome does not hang on
// the shell they run from. The '=' must follow the name at once: "RA=1" matches, "RANDOM=1" does
// not.
bool replaced(const std::string &entry)
{
    static const char *const names[] = {"LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE", "TERM",
                                        "DOOR_SERIAL", "TASK", "RA", "QUICK", "PCB", "BBS"};
    for (const char *name : names) {
        size_t n = strlen(name);
        if (entry.compare(0, n, name) == 0 && entry.size() > n && entry[n] == '=') return true;
    }
    return false;
}

// Builds the null-terminated array execve expects. The pointers lead into the strings themselves,
// so the vector must outlive them and must not change afterwards.
std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> p;
    for (std::string &s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

BoardLaunch::~BoardLaunch()
{
    if (pid_ > 0 && !exited_) {
        // The child leads its own session, so the negative pid also reaches processes it started
        // in its group. The second kill covers a child that has not come to setsid yet.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {}
    }
    if (err_fd_ >= 0) close(err_fd_);
}

bool BoardLaunch::start(const std::string &dir, const std::vector<std::string> &args,
                        const std::vector<std::string> &env)
{
    // pid_ is kept after the exit, so one object launches one door.
    if (pid_ > 0) return false;
    std::vector<std::string> argv_s{ZEVOZIVU_BIN};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<std::string> env_s;
    for (char **e = environ; *e; ++e)
        if (!replaced(*e)) env_s.push_back(*e);
    env_s.push_back("LANG=zh_CN.GB2312");
    env_s.push_back("TERM=xterm");
    // The test's own settings come last; a name that replaced() drops, such as DOOR_SERIAL, gets
    // in only this way.
    for (const std::string &e : env) env_s.push_back(e);
    std::vector<char *> argv_p = pointers(argv_s), env_p = pointers(env_s);

    char err_path[] = "/tmp/zevozivu-stderr-XXXXXX";
    err_fd_ = mkstemp(err_path);
    if (err_fd_ < 0) return false;
    // The file lives on through its open descriptor and leaves nothing behind in /tmp. Unlike a
    // pipe it cannot fill up and block the door, and it can be read during the run and after it.
    unlink(err_path);

    pid_ = fork();
    if (pid_ == 0) {
        setsid();
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(err_fd_, 2);
        if (null_fd > 2) close(null_fd);
        if (err_fd_ > 2) close(err_fd_);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(argv_p[0], argv_p.data(), env_p.data());
        _exit(127);
    }
    return pid_ > 0;
}

int BoardLaunch::wait_exit(int timeout_ms, void (*idle)(void *), void *arg)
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
        // A time-out leaves the door running, so the test may wait again; the destructor ends it
        // otherwise.
        if (monotonic_ms() >= deadline) return -1;
        // The idle function should take some time itself, as LinePeer's pump does, because the
        // loop does not sleep when it is given.
        if (idle) idle(arg);
        else usleep(20000);
    }
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    // Death by signal is reported as a shell does: SIGKILL, 9, gives 137.
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

std::string BoardLaunch::errors() const
{
    std::string text;
    if (err_fd_ < 0) return text;
    char buf[4096];
    off_t at = 0;
    // pread keeps its own position. The child shares the file offset of this descriptor, so a
    // plain read would start where the door last wrote and would move its next write.
    for (ssize_t n; (n = pread(err_fd_, buf, sizeof buf, at)) > 0; at += n) text.append(buf, n);
    return text;
}

LinePeer::~LinePeer() { close_line(); }

void LinePeer::reset(int fd)
{
    // The object takes over fd and closes the line it held before; ended_ starts afresh so that
    // pump reads again.
    close_line();
    fd_ = fd;
    ended_ = false;
}

void LinePeer::close_line()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void LinePeer::send(const std::string &bytes)
{
    size_t done = 0;
    const long long deadline = monotonic_ms() + kSendTimeoutMs;
    while (fd_ >= 0 && done < bytes.size() && monotonic_ms() < deadline) {
        struct pollfd p = {fd_, POLLOUT, 0};
        if (poll(&p, 1, 10) <= 0) {
            // While the line takes no bytes, the door's output is drained, since the door may be
            // waiting for room to write before it reads on.
            pump(10);
            continue;
        }
        ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    }
}

bool LinePeer::pump(int timeout_ms)
{
    if (fd_ < 0 || ended_) {
        // The time is spent even without a line, so that loops around pump do not spin.
        usleep(static_cast<useconds_t>(timeout_ms) * 1000);
        return false;
    }
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
        model_.feed(buf, static_cast<size_t>(n));
        raw_.append(buf, static_cast<size_t>(n));
        return true;
    }
    // End of file and a real error both end the line for reading; EAGAIN and EINTR only mean that
    // nothing came this time. The descriptor stays open until close_line or reset.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) ended_ = true;
    return false;
}

bool LinePeer::wait_for_text(const std::string &text, int timeout_ms)
{
    return wait_until([&] { return model_.contains(text); }, timeout_ms);
}

void LinePeer::settle(int quiet_ms)
{
    const long long limit = monotonic_ms() + kSettleLimitMs;
    // Each arrival starts the quiet time again: with 200 ms and output at 0, 150 and 300 ms it
    // returns at about 500. The limit keeps a door that never falls silent from holding the test.
    while (pump(quiet_ms) && monotonic_ms() < limit) {}
}

int listen_on_loopback(int *port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port zero asks the system for a free port, which getsockname reads back below.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

int accept_within(int listener, int timeout_ms)
{
    struct pollfd p = {listener, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return -1;
    return accept(listener, nullptr, nullptr);
}

std::string door32_text(int type, int handle, const std::string &name, int security, int minutes,
                        int emulation, int node)
{
    // The order of the lines is the format, as they carry no labels; name fills both the real name
    // and the alias.
    const std::string lines[] = {std::to_string(type), std::to_string(handle), "38400",
                                 "Test Board 1.0", "1", name, name, std::to_string(security),
                                 std::to_string(minutes), std::to_string(emulation),
                                 std::to_string(node)};
    std::string text;
    for (const std::string &l : lines) text += l + "\r\n";
    return text;
}
