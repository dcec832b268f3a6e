// Key to last byte of the frame, for a caller on the line: a page turn
// (Right, Left) and a bar move (Down, Up) of the door on the demo board,
// against a trivial echo program that answers each key with one write of as
// many bytes through the same kind of pty, the two taking turns key by key.  Prints the median of each and
// their ratio, then the door's CPU time per page turn (getrusage of the
// door over many page turns, less a run without them).  Figures from one
// run; a second door binary (an older build) is measured in the same run.
// Without a DOOR the door beside this program (the same build directory) is
// measured.
//
//   bench_key_round_trip [DOOR [OTHER_DOOR]] [-n ROUNDS]
#include "bench/bench_programs.h"
#include "tools/board_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string RIGHT = "\x1b[C", LEFT = "\x1b[D", DOWN = "\x1b[B", UP = "\x1b[A";
// A frame is whole once the line stays quiet this long.
constexpr int QUIET_MS = 40;

long long now_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

struct Line {
    int master = -1;
    std::string slave;
};

bool open_line(Line &line)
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

// Reads until the line is quiet for QUIET_MS; returns the bytes read and
// sets *last_us to the arrival of the last one.
size_t read_frame(int fd, long long *last_us)
{
    size_t total = 0;
    char buf[8192];
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, QUIET_MS) <= 0) return total;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return total;
        total += (size_t)n;
        *last_us = now_us();
    }
}

void send_all(int fd, const std::string &bytes)
{
    if (write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) perror("write");
}

// The door on the line, in dir, as a board with a caller starts it.
pid_t start_door(const std::string &door, const std::string &dir, const Line &line)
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
    execl(door.c_str(), door.c_str(), "-B", "38400", "-P", "0", "-USERNAME", "Sysop", (char *)nullptr);
    _exit(127);
}

// The trivial program: each key read from the line is answered with one
// write of reply_bytes.
pid_t start_echo(const Line &line, size_t reply_bytes)
{
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setsid();
    close(line.master);
    const int fd = open(line.slave.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) _exit(126);
    std::string reply(reply_bytes, 'x');
    char buf[64];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) _exit(0);
        if (write(fd, reply.data(), reply.size()) < 0) _exit(0);
    }
}

struct Timing {
    long long median_us = 0;
    size_t frame_bytes = 0;
};

long long median(std::vector<long long> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One key and the whole frame it brings: microseconds from the key to the
// frame's last byte, and the frame's bytes.
long long one_key(int fd, const std::string &key, size_t *bytes)
{
    long long last = 0;
    const long long sent = now_us();
    send_all(fd, key);
    *bytes = read_frame(fd, &last);
    return *bytes ? last - sent : -1;
}

// The door and the echo program side by side: each round sends the next key
// to the door, then one to the echo program (started on the first round
// with the door's frame size), so both meet the machine in the same state.
void time_keys(int door_fd, const std::vector<std::string> &keys, int rounds, Timing *door,
               Timing *echo)
{
    std::vector<long long> door_times, echo_times;
    Line echo_line;
    pid_t echo_pid = -1;
    for (int i = 0; i < rounds; i++) {
        const long long d = one_key(door_fd, keys[i % keys.size()], &door->frame_bytes);
        if (d >= 0) door_times.push_back(d);
        if (echo_pid < 0) {
            if (!open_line(echo_line)) return;
            echo_pid = start_echo(echo_line, door->frame_bytes);
            usleep(100000);
        }
        const long long e = one_key(echo_line.master, keys[i % keys.size()], &echo->frame_bytes);
        if (e >= 0) echo_times.push_back(e);
    }
    door->median_us = median(door_times);
    echo->median_us = median(echo_times);
    kill(echo_pid, SIGKILL);
    waitpid(echo_pid, nullptr, 0);
    close(echo_line.master);
}

double cpu_us(const struct rusage &r)
{
    return (double)r.ru_utime.tv_sec * 1e6 + (double)r.ru_utime.tv_usec +
           (double)r.ru_stime.tv_sec * 1e6 + (double)r.ru_stime.tv_usec;
}

// Runs the door to its main screen, sends page_turns page turns (each
// waited for) and ESC; returns the door's CPU time in microseconds.
double door_cpu(const std::string &door, const std::string &dir, int page_turns)
{
    Line line;
    if (!open_line(line)) return -1;
    const pid_t pid = start_door(door, dir, line);
    long long last = 0;
    usleep(300000);
    read_frame(line.master, &last);
    for (int i = 0; i < page_turns; i++) {
        send_all(line.master, i % 2 ? LEFT : RIGHT);
        read_frame(line.master, &last);
    }
    send_all(line.master, "\x1b");
    struct rusage r = {};
    int status;
    while (wait4(pid, &status, 0, &r) < 0 && errno == EINTR) {}
    close(line.master);
    return cpu_us(r);
}

struct DoorFigures {
    Timing page, bar, echo_page, echo_bar;
    double cpu_per_page_us = 0;
};

DoorFigures measure(const std::string &door, const std::string &dir, int rounds)
{
    DoorFigures f;
    Line line;
    if (!open_line(line)) return f;
    const pid_t pid = start_door(door, dir, line);
    long long last = 0;
    usleep(300000);
    read_frame(line.master, &last);   // the main screen
    time_keys(line.master, {RIGHT, LEFT}, rounds, &f.page, &f.echo_page);
    time_keys(line.master, {DOWN, UP}, rounds, &f.bar, &f.echo_bar);
    send_all(line.master, "\x1b");
    waitpid(pid, nullptr, 0);
    close(line.master);

    const int turns = rounds * 2;
    const double with = door_cpu(door, dir, turns), without = door_cpu(door, dir, 0);
    f.cpu_per_page_us = (with - without) / turns;
    return f;
}

void print(const char *label, const DoorFigures &f)
{
    printf("%s\n", label);
    printf("  page turn: door %6lld us, echo %6lld us (%zu bytes), ratio %.2f\n", f.page.median_us,
           f.echo_page.median_us, f.page.frame_bytes,
           f.echo_page.median_us ? (double)f.page.median_us / (double)f.echo_page.median_us : 0.0);
    printf("  bar move:  door %6lld us, echo %6lld us (%zu bytes), ratio %.2f\n", f.bar.median_us,
           f.echo_bar.median_us, f.bar.frame_bytes,
           f.echo_bar.median_us ? (double)f.bar.median_us / (double)f.echo_bar.median_us : 0.0);
    printf("  CPU per page turn: %.1f us\n", f.cpu_per_page_us);
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> doors;
    int rounds = 200;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-n") == 0 && i + 1 < argc) rounds = atoi(argv[++i]);
        else {
            char *full = realpath(argv[i], nullptr);   // the door runs in the board's directory
            doors.push_back(full ? full : argv[i]);
            free(full);
        }
    }
    if (doors.empty()) doors.push_back(beside_this_program("zevozivu"));
    if (rounds < 2) rounds = 2;

    char dir[] = "/tmp/zevozivu-bench-XXXXXX";
    if (!mkdtemp(dir) || !write_demo_board(dir)) {
        fprintf(stderr, "cannot write the demo board\n");
        return 1;
    }
    printf("Key to last byte of the frame, median of %d keys each (quiet %d ms ends a frame)\n",
           rounds, QUIET_MS);
    std::vector<DoorFigures> figures;
    for (const std::string &door : doors) {
        figures.push_back(measure(door, dir, rounds));
        print(door.c_str(), figures.back());
    }
    if (figures.size() == 2 && figures[0].cpu_per_page_us > 0)
        printf("CPU per page turn, second against first: %.2f\n",
               figures[1].cpu_per_page_us / figures[0].cpu_per_page_us);
    std::string rm = std::string("rm -rf ") + dir;
    if (system(rm.c_str()) != 0) return 1;
    return 0;
}
