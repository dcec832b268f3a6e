// Key to last byte of the frame, for a caller on the line: a page turn
// (Right, Left) and a bar move (Down, Up) of the door on the demo board,
// against a trivial echo program that answers each key with one write of as
// many bytes through the same kind of pty, the two taking turns key by key.
// Prints the median of each and their ratio, then the door's CPU time per
// page turn (getrusage of the door over 1,000 page turns, less a run
// without them) and, as its floor, the echo program's CPU time per key for
// as many bytes.  Figures from one run: a second door binary (an older
// build) takes its turns in the same rounds.  Without a DOOR the door
// beside this program (the same build directory) is measured.
//
//   bench_key_round_trip [DOOR [OTHER_DOOR]] [-n ROUNDS] [-t PAGE_TURNS]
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
// Page turns of the CPU figure; each is waited for before the next key.
constexpr int CPU_PAGE_TURNS = 1000;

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

double cpu_us(const struct rusage &r)
{
    return (double)r.ru_utime.tv_sec * 1e6 + (double)r.ru_utime.tv_usec +
           (double)r.ru_stime.tv_sec * 1e6 + (double)r.ru_stime.tv_usec;
}

// A program on a line of its own: a door on its main screen, or the echo
// program.
struct Subject {
    Line line;
    pid_t pid = -1;
    bool door = false;
};

bool start_door_subject(Subject &s, const std::string &door, const std::string &dir)
{
    if (!open_line(s.line)) return false;
    s.pid = start_door(door, dir, s.line);
    s.door = true;
    long long last = 0;
    usleep(300000);
    read_frame(s.line.master, &last);   // the main screen
    return true;
}

bool start_echo_subject(Subject &s, size_t reply_bytes)
{
    if (!open_line(s.line)) return false;
    s.pid = start_echo(s.line, reply_bytes);
    usleep(100000);
    return true;
}

// Ends the program (ESC for a door) and returns its CPU time in
// microseconds.
double end_subject(Subject &s)
{
    if (s.door) send_all(s.line.master, "\x1b");
    else kill(s.pid, SIGKILL);
    struct rusage r = {};
    int status;
    while (wait4(s.pid, &status, 0, &r) < 0 && errno == EINTR) {}
    close(s.line.master);
    return cpu_us(r);
}

struct DoorFigures {
    Timing page, bar, echo_page, echo_bar;
    double cpu_per_page_us = 0;
};

// The doors and an echo program for each, side by side: each round sends
// the next key to every door and then to its echo program (started on the
// first round with that door's frame size), so that all meet the machine
// in the same state.
void time_keys(std::vector<Subject> &doors, const std::vector<std::string> &keys, int rounds,
               std::vector<DoorFigures> &figures, Timing DoorFigures::*door_timing,
               Timing DoorFigures::*echo_timing)
{
    const size_t n = doors.size();
    std::vector<std::vector<long long>> door_times(n), echo_times(n);
    std::vector<Subject> echoes(n);
    for (int i = 0; i < rounds; i++) {
        const std::string &key = keys[i % keys.size()];
        for (size_t d = 0; d < n; d++) {
            Timing &door = figures[d].*door_timing, &echo = figures[d].*echo_timing;
            const long long t = one_key(doors[d].line.master, key, &door.frame_bytes);
            if (t >= 0) door_times[d].push_back(t);
            if (echoes[d].pid < 0 && !start_echo_subject(echoes[d], door.frame_bytes)) return;
            const long long e = one_key(echoes[d].line.master, key, &echo.frame_bytes);
            if (e >= 0) echo_times[d].push_back(e);
        }
    }
    for (size_t d = 0; d < n; d++) {
        (figures[d].*door_timing).median_us = median(door_times[d]);
        (figures[d].*echo_timing).median_us = median(echo_times[d]);
        end_subject(echoes[d]);
    }
}

// CPU time per page turn of each door, and per key of the echo program
// answering with the first door's page bytes (the floor): every program
// gets turns keys in turn, each waited for until its line is quiet, as an
// operator's keys come; less a run of each that gets none.  Returns the
// doors' figures followed by the echo program's.
std::vector<double> cpu_per_key(const std::vector<std::string> &doors, const std::string &dir,
                                size_t echo_bytes, int turns)
{
    std::vector<double> cpu(doors.size() + 1, 0.0);
    for (int run = 0; run < 2; run++) {
        std::vector<Subject> subjects(doors.size() + 1);
        for (size_t d = 0; d < doors.size(); d++) start_door_subject(subjects[d], doors[d], dir);
        start_echo_subject(subjects.back(), echo_bytes);
        long long last = 0;
        for (int i = 0; run == 0 && i < turns; i++)
            for (Subject &s : subjects) {
                send_all(s.line.master, i % 2 ? LEFT : RIGHT);
                read_frame(s.line.master, &last);
            }
        for (size_t k = 0; k < subjects.size(); k++) {
            const double used = end_subject(subjects[k]);
            cpu[k] += run == 0 ? used / turns : -used / turns;
        }
    }
    return cpu;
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
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> doors;
    int rounds = 200, turns = CPU_PAGE_TURNS;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-n") == 0 && i + 1 < argc) rounds = atoi(argv[++i]);
        else if (strcmp(argv[i], "-t") == 0 && i + 1 < argc) turns = atoi(argv[++i]);
        else {
            char *full = realpath(argv[i], nullptr);   // the door runs in the board's directory
            doors.push_back(full ? full : argv[i]);
            free(full);
        }
    }
    if (doors.empty()) doors.push_back(beside_this_program("zevozivu"));
    if (rounds < 2) rounds = 2;
    if (turns < 2) turns = 2;

    char dir[] = "/tmp/zevozivu-bench-XXXXXX";
    if (!mkdtemp(dir) || !write_demo_board(dir)) {
        fprintf(stderr, "cannot write the demo board\n");
        return 1;
    }
    printf("Key to last byte of the frame, median of %d keys each (quiet %d ms ends a frame);\n"
           "the doors and their echo programs take turns key by key\n",
           rounds, QUIET_MS);
    std::vector<Subject> subjects(doors.size());
    std::vector<DoorFigures> figures(doors.size());
    for (size_t d = 0; d < doors.size(); d++)
        if (!start_door_subject(subjects[d], doors[d], dir)) return 1;
    time_keys(subjects, {RIGHT, LEFT}, rounds, figures, &DoorFigures::page, &DoorFigures::echo_page);
    time_keys(subjects, {DOWN, UP}, rounds, figures, &DoorFigures::bar, &DoorFigures::echo_bar);
    for (Subject &s : subjects) end_subject(s);
    for (size_t d = 0; d < doors.size(); d++) print(doors[d].c_str(), figures[d]);

    const size_t page_bytes = figures[0].page.frame_bytes;
    const std::vector<double> cpu = cpu_per_key(doors, dir, page_bytes, turns);
    printf("CPU time per key, %d keys against none; the doors and the echo program take turns\n", turns);
    for (size_t d = 0; d < doors.size(); d++)
        printf("  %s: %.1f us per page turn, %.1f us above the echo\n", doors[d].c_str(), cpu[d],
               cpu[d] - cpu.back());
    printf("  echo program answering %zu bytes: %.1f us per key\n", page_bytes, cpu.back());
    if (doors.size() == 2 && cpu[0] > 0)
        printf("  CPU per page turn, second door against first: %.2f\n", cpu[1] / cpu[0]);
    std::string rm = std::string("rm -rf ") + dir;
    if (system(rm.c_str()) != 0) return 1;
    return 0;
}
