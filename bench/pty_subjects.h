// The programs a key benchmark drives, each on a pty of its own as a caller
// meets them: the door on the demo board (DOOR_SERIAL naming the pty's
// slave, -B 38400), and the echo program, the floor, which answers each key
// read from the line with one write of as many bytes as the door's frame.
// A frame is read until the line stays quiet.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace pty_subjects {

const std::string RIGHT = "\x1b[C", LEFT = "\x1b[D", DOWN = "\x1b[B", UP = "\x1b[A";
// A frame is whole once the line stays quiet this long.
constexpr int QUIET_MS = 40;

inline long long now_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

struct Line {
    int master = -1;
    std::string slave;
};

inline bool open_line(Line &line)
{
    int slave_fd;
    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&line.master, &slave_fd, nullptr, nullptr, &ws) != 0) return false;
    struct termios t;
    tcgetattr(slave_fd, &t);
    cfmakeraw(&t);
    tcsetattr(slave_fd, TCSANOW, &t);
    line.slave = ttyname(slave_fd);
    close(slave_fd);
    return true;
}

// Reads a frame: waits up to first_wait_ms for its first byte, then until
// the line is quiet for QUIET_MS.  Returns the bytes read and sets *last_us
// to the arrival of the last one.
inline size_t read_frame(int fd, long long *last_us, int first_wait_ms = QUIET_MS)
{
    size_t total = 0;
    char buf[8192];
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, total ? QUIET_MS : first_wait_ms) <= 0) return total;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return total;
        total += (size_t)n;
        *last_us = now_us();
    }
}

inline void send_all(int fd, const std::string &bytes)
{
    if (write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) perror("write");
}

// The door on the line, in dir, as a board with a caller starts it; with a
// tracer (its command line before the door's, such as strace -o FILE) the
// door runs under it.  extra_env: NAME=VALUE settings added.
inline pid_t start_door(const std::string &door, const std::string &dir, const Line &line,
                        const std::vector<std::string> &tracer = {},
                        const std::vector<std::string> &extra_env = {})
{
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setsid();
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    close(line.master);
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("DOOR_SERIAL", line.slave.c_str(), 1);
    setenv("LANG", "zh_CN.GB2312", 1);
    setenv("TERM", "xterm", 1);
    for (const std::string &setting : extra_env) putenv(const_cast<char *>(setting.c_str()));
    std::vector<const char *> argv;
    for (const std::string &word : tracer) argv.push_back(word.c_str());
    for (const char *word : {door.c_str(), "-B", "38400", "-P", "0", "-USERNAME", "Sysop"}) argv.push_back(word);
    argv.push_back(nullptr);
    execvp(argv[0], const_cast<char *const *>(argv.data()));
    _exit(127);
}

// The trivial program on the line's slave: each key read is answered with
// one write of reply_bytes, until the line ends.
[[noreturn]] inline void run_echo(const std::string &slave, size_t reply_bytes)
{
    const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) _exit(126);
    std::string reply(reply_bytes, 'x');
    char buf[64];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) _exit(0);
        if (write(fd, reply.data(), reply.size()) < 0) _exit(0);
    }
}

inline pid_t start_echo(const Line &line, size_t reply_bytes)
{
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setsid();
    close(line.master);
    run_echo(line.slave, reply_bytes);
}

// A program on a line of its own: a door on its main screen, or the echo
// program.
struct Subject {
    Line line;
    pid_t pid = -1;
    bool door = false;
};

// A door started (under tracer, if given) and waited for until its main
// screen has come; settle_ms: how long it may take to start.
inline bool start_door_subject(Subject &s, const std::string &door, const std::string &dir,
                               const std::vector<std::string> &tracer = {},
                               const std::vector<std::string> &extra_env = {}, int settle_ms = 300)
{
    if (!open_line(s.line)) return false;
    s.pid = start_door(door, dir, s.line, tracer, extra_env);
    s.door = true;
    long long last = 0;
    usleep((useconds_t)settle_ms * 1000);
    read_frame(s.line.master, &last, settle_ms);   // the main screen
    return true;
}

inline bool start_echo_subject(Subject &s, size_t reply_bytes)
{
    if (!open_line(s.line)) return false;
    s.pid = start_echo(s.line, reply_bytes);
    usleep(100000);
    return true;
}

inline double cpu_us(const struct rusage &r)
{
    return (double)r.ru_utime.tv_sec * 1e6 + (double)r.ru_utime.tv_usec +
           (double)r.ru_stime.tv_sec * 1e6 + (double)r.ru_stime.tv_usec;
}

// Ends the program (ESC for a door) and returns its CPU time in
// microseconds; *system_us, when given, gets the part spent in the kernel.
inline double end_subject(Subject &s, double *system_us = nullptr)
{
    if (s.door) send_all(s.line.master, "\x1b");
    else kill(s.pid, SIGKILL);
    struct rusage r = {};
    int status;
    while (wait4(s.pid, &status, 0, &r) < 0 && errno == EINTR) {}
    close(s.line.master);
    if (system_us) *system_us = (double)r.ru_stime.tv_sec * 1e6 + (double)r.ru_stime.tv_usec;
    return cpu_us(r);
}

}  // namespace pty_subjects
