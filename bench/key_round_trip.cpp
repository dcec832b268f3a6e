// Key to last byte of the frame, for a caller on the line: a page turn
// (Right, Left), a bar move (Down, Up) and a lone ESC (the search prompt,
// opened with '*', cancelled: the decoder's wait for the rest of a sequence)
// of the door on the demo board, against a trivial echo program that
// answers each key with one write of as many bytes through the same kind of
// pty, the two taking turns key by key.  Prints the median of each and
// their ratio, then the door's CPU time per page turn (getrusage of the
// door over 1,000 page turns, less a run without them) and, as its floor,
// the echo program's CPU time per key for as many bytes.  Figures from one
// run: a second door binary (an older build) takes its turns in the same
// rounds, and the ratios of the two doors are printed.  Without a DOOR the
// door beside this program (the same build directory) is measured.
//
//   bench_key_round_trip [DOOR [OTHER_DOOR]] [-n ROUNDS] [-t PAGE_TURNS]
#include "bench/bench_programs.h"
#include "bench/pty_subjects.h"
#include "tools/board_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace pty_subjects;

// Page turns of the CPU figure; each is waited for before the next key.
constexpr int CPU_PAGE_TURNS = 1000;
// The door's answer to a lone ESC comes after the decoder's wait, which may
// be longer than a quiet line.
constexpr int ESC_WAIT_MS = 1000;
const std::string SEARCH = "*", ESC = "\x1b";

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
// frame's last byte, and the frame's bytes.  A key that opens a prompt
// (prelude) is sent first and its frame read, untimed.
long long one_key(int fd, const std::string &key, size_t *bytes, const std::string &prelude = "")
{
    long long last = 0;
    if (!prelude.empty()) {
        send_all(fd, prelude);
        read_frame(fd, &last);
    }
    const long long sent = now_us();
    send_all(fd, key);
    *bytes = read_frame(fd, &last, ESC_WAIT_MS);
    return *bytes ? last - sent : -1;
}

struct DoorFigures {
    Timing page, bar, esc, echo_page, echo_bar, echo_esc;
};

// The doors and an echo program for each, side by side: each round sends
// the next key (after the prelude, if any) to every door and then to its
// echo program (started on the first round with that door's frame size),
// the doors in turn first, so that all meet the machine in the same state.
void time_keys(std::vector<Subject> &doors, const std::vector<std::string> &keys, int rounds,
               std::vector<DoorFigures> &figures, Timing DoorFigures::*door_timing,
               Timing DoorFigures::*echo_timing, const std::string &prelude = "")
{
    const size_t n = doors.size();
    std::vector<std::vector<long long>> door_times(n), echo_times(n);
    std::vector<Subject> echoes(n);
    for (int i = 0; i < rounds; i++) {
        const std::string &key = keys[i % keys.size()];
        for (size_t k = 0; k < n; k++) {
            const size_t d = (k + (size_t)i) % n;
            Timing &door = figures[d].*door_timing, &echo = figures[d].*echo_timing;
            const long long t = one_key(doors[d].line.master, key, &door.frame_bytes, prelude);
            if (t >= 0) door_times[d].push_back(t);
            if (echoes[d].pid < 0 && !start_echo_subject(echoes[d], door.frame_bytes)) return;
            const long long e = one_key(echoes[d].line.master, key, &echo.frame_bytes, prelude);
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
// doors' figures followed by the echo program's, each with the part spent
// in the kernel.
struct Cpu {
    double total = 0, system = 0;
};
std::vector<Cpu> cpu_per_key(const std::vector<std::string> &doors, const std::string &dir, size_t echo_bytes,
                             int turns)
{
    std::vector<Cpu> cpu(doors.size() + 1);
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
            double system = 0;
            const double used = end_subject(subjects[k], &system);
            const double sign = run == 0 ? 1.0 : -1.0;
            cpu[k].total += sign * used / turns;
            cpu[k].system += sign * system / turns;
        }
    }
    return cpu;
}

double ratio(long long a, long long b) { return b ? (double)a / (double)b : 0.0; }

void print(const char *label, const DoorFigures &f)
{
    printf("%s\n", label);
    const struct {
        const char *name;
        const Timing &door, &echo;
    } rows[] = {{"page turn:", f.page, f.echo_page}, {"bar move: ", f.bar, f.echo_bar}, {"lone ESC: ", f.esc, f.echo_esc}};
    for (const auto &row : rows)
        printf("  %s door %6lld us, echo %6lld us (%zu bytes), ratio %.2f\n", row.name, row.door.median_us,
               row.echo.median_us, row.door.frame_bytes, ratio(row.door.median_us, row.echo.median_us));
}

// The second door against the first, key by key.
void print_comparison(const DoorFigures &first, const DoorFigures &second)
{
    printf("second door against first: page turn %.2f, bar move %.2f, lone ESC %.2f\n",
           ratio(second.page.median_us, first.page.median_us), ratio(second.bar.median_us, first.bar.median_us),
           ratio(second.esc.median_us, first.esc.median_us));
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
    // The lone ESC takes a search prompt to cancel: fewer rounds do.
    time_keys(subjects, {ESC}, rounds / 4 + 1, figures, &DoorFigures::esc, &DoorFigures::echo_esc, SEARCH);
    for (Subject &s : subjects) end_subject(s);
    for (size_t d = 0; d < doors.size(); d++) print(doors[d].c_str(), figures[d]);
    if (doors.size() == 2) print_comparison(figures[0], figures[1]);

    const size_t page_bytes = figures[0].page.frame_bytes;
    const std::vector<Cpu> cpu = cpu_per_key(doors, dir, page_bytes, turns);
    printf("CPU time per key, %d keys against none; the doors and the echo program take turns\n", turns);
    for (size_t d = 0; d < doors.size(); d++)
        printf("  %s: %.1f us per page turn (%.0f%% in the kernel), %.1f us above the echo\n", doors[d].c_str(),
               cpu[d].total, cpu[d].total > 0 ? 100.0 * cpu[d].system / cpu[d].total : 0.0,
               cpu[d].total - cpu.back().total);
    printf("  echo program answering %zu bytes: %.1f us per key (%.0f%% in the kernel)\n", page_bytes,
           cpu.back().total, cpu.back().total > 0 ? 100.0 * cpu.back().system / cpu.back().total : 0.0);
    if (doors.size() == 2 && cpu[0].total > 0)
        printf("  CPU per page turn, second door against first: %.2f\n", cpu[1].total / cpu[0].total);
    std::string rm = std::string("rm -rf ") + dir;
    if (system(rm.c_str()) != 0) return 1;
    return 0;
}
