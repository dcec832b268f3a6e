// What a key costs the door in calls to the kernel and the clock, for a
// caller on the line: page turns (Right, Left) and bar moves (Down, Up) of
// the door on the demo board, each key waited for until its frame is whole.
// strace counts every system call from the read of one key to the read of
// the next (the key's read, the door's work, the frame's write and the wait
// for the next key), and a preloaded counter (bench_clock_count, beside
// this program) the clock readings over the same span.  Side by side in one
// run: the echo program, the floor, which answers each key with one write
// of the door's frame bytes (its read and its write), traced the same way,
// and a second door binary (an older build) given as OTHER_DOOR.  Without a
// DOOR the door beside this program is measured.
//
//   bench_key_calls [DOOR [OTHER_DOOR]] [-n KEYS]
#include "bench/bench_programs.h"
#include "bench/pty_subjects.h"
#include "tools/board_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace pty_subjects;

const char STRACE[] = "strace";
// The door under strace starts slowly.
constexpr int TRACED_START_MS = 1500;
// strace shows a key read as read(FD, "\33[C", N) = 3.
const std::regex kCall(R"(^(\w+)\((.*)\)\s+=\s+(-?\d+))");
const std::regex kKeyRead(R"re(^\d+, "\\33\[([A-D])", \d+$)re");

// Calls and readings of the page turns and of the bar moves.
struct Costs {
    double page = 0, bar = 0;
    std::string page_calls, bar_calls;   // one span's calls, for the listing
};

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool is_page_key(char final_byte) { return final_byte == 'C' || final_byte == 'D'; }

// The system calls of each key's span in an strace log, averaged over the
// page turns and over the bar moves; the last key's span (the program's
// end) is left out.
Costs calls_per_key(const std::string &log)
{
    struct Span {
        char key;
        int calls;
        std::string names;
    };
    std::vector<Span> spans;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::smatch m, k;
        if (!std::regex_search(line, m, kCall)) continue;
        const std::string name = m[1], args = m[2];
        if (name == "read" && std::regex_match(args, k, kKeyRead)) {
            spans.push_back({std::string(k[1])[0], 1, "read"});
            continue;
        }
        if (spans.empty()) continue;
        spans.back().calls++;
        spans.back().names += " " + name;
    }
    if (!spans.empty()) spans.pop_back();
    Costs costs;
    int pages = 0, bars = 0;
    for (const Span &s : spans) {
        if (is_page_key(s.key)) {
            costs.page += s.calls;
            costs.page_calls = s.names;
            pages++;
        } else {
            costs.bar += s.calls;
            costs.bar_calls = s.names;
            bars++;
        }
    }
    if (pages) costs.page /= pages;
    if (bars) costs.bar /= bars;
    return costs;
}

// The clock readings of each key's span in the preloaded counter's log:
// the count on a key's line is that of the span before it.
Costs readings_per_key(const std::string &log, const std::vector<std::string> &keys)
{
    std::vector<long> counts;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        long bytes = 0, readings = 0;
        if (sscanf(line.c_str(), "key %ld %ld", &bytes, &readings) == 2) counts.push_back(readings);
    }
    // counts[0] is the start-up, counts[i + 1] the span of keys[i]; the
    // last key's span ends with the program.
    Costs costs;
    int pages = 0, bars = 0;
    for (size_t i = 0; i + 1 < keys.size() && i + 1 < counts.size(); i++) {
        const char final_byte = keys[i].back();
        (is_page_key(final_byte) ? costs.page : costs.bar) += (double)counts[i + 1];
        (is_page_key(final_byte) ? pages : bars)++;
    }
    if (pages) costs.page /= pages;
    if (bars) costs.bar /= bars;
    return costs;
}

// The keys: page turns forward and back, then bar moves down and up.
std::vector<std::string> key_list(int each)
{
    std::vector<std::string> keys;
    for (int i = 0; i < each; i++) keys.push_back(i % 2 ? LEFT : RIGHT);
    for (int i = 0; i < each; i++) keys.push_back(i % 2 ? UP : DOWN);
    return keys;
}

// Sends the keys, each waited for; returns the last page turn's frame bytes.
size_t drive(Subject &s, const std::vector<std::string> &keys)
{
    size_t page_bytes = 0;
    long long last = 0;
    for (const std::string &key : keys) {
        send_all(s.line.master, key);
        const size_t bytes = read_frame(s.line.master, &last, 1000);
        if (is_page_key(key.back())) page_bytes = bytes;
    }
    return page_bytes;
}

// The door traced: the system calls of its keys.  *page_bytes: its frame.
Costs trace_door(const std::string &door, const std::string &dir, const std::string &log,
                 const std::vector<std::string> &keys, size_t *page_bytes)
{
    Subject s;
    if (!start_door_subject(s, door, dir, {STRACE, "-o", log}, {}, TRACED_START_MS)) return {};
    *page_bytes = drive(s, keys);
    end_subject(s);
    return calls_per_key(read_file(log));
}

// The echo program traced: this program run again as the echo under
// strace, answering with reply_bytes.
Costs trace_echo(const std::string &log, const std::vector<std::string> &keys, size_t reply_bytes)
{
    Subject s;
    if (!open_line(s.line)) return {};
    s.pid = fork();
    if (s.pid == 0) {
        setsid();
        close(s.line.master);
        const std::string self = beside_this_program("bench_key_calls"), bytes = std::to_string(reply_bytes);
        execlp(STRACE, STRACE, "-o", log.c_str(), self.c_str(), "--echo", s.line.slave.c_str(), bytes.c_str(),
               (char *)nullptr);
        _exit(127);
    }
    usleep(TRACED_START_MS * 1000 / 3);
    drive(s, keys);
    end_subject(s);
    return calls_per_key(read_file(log));
}

// The door with the clock counter preloaded: the clock readings of its keys.
Costs count_readings(const std::string &door, const std::string &dir, const std::string &log,
                     const std::vector<std::string> &keys)
{
    Subject s;
    const std::string preload = "LD_PRELOAD=" + beside_this_program("libbench_clock_count.so");
    if (!start_door_subject(s, door, dir, {}, {preload, "BENCH_CLOCK_LOG=" + log})) return {};
    drive(s, keys);
    end_subject(s);
    return readings_per_key(read_file(log), keys);
}

double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "--echo") == 0) run_echo(argv[2], (size_t)atol(argv[3]));
    std::vector<std::string> doors;
    int each = 20;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-n") == 0 && i + 1 < argc) each = atoi(argv[++i]);
        else {
            char *full = realpath(argv[i], nullptr);   // the door runs in the board's directory
            doors.push_back(full ? full : argv[i]);
            free(full);
        }
    }
    if (doors.empty()) doors.push_back(beside_this_program("zevozivu"));
    if (each < 2) each = 2;

    char dir[] = "/tmp/zevozivu-bench-XXXXXX";
    if (!mkdtemp(dir) || !write_demo_board(dir)) {
        fprintf(stderr, "cannot write the demo board\n");
        return 1;
    }
    const std::vector<std::string> keys = key_list(each);
    const std::string logs = std::string(dir) + "/";
    std::vector<Costs> calls, readings;
    size_t page_bytes = 0;
    for (size_t d = 0; d < doors.size(); d++) {
        size_t bytes = 0;
        calls.push_back(trace_door(doors[d], dir, logs + "trace" + std::to_string(d), keys, &bytes));
        if (d == 0) page_bytes = bytes;
        readings.push_back(count_readings(doors[d], dir, logs + "clock" + std::to_string(d), keys));
    }
    const Costs echo = trace_echo(logs + "echo", keys, page_bytes);

    printf("Per key, from the read of one key to the read of the next; %d page turns and %d bar moves\n", each,
           each);
    printf("System calls (strace)        page turn  bar move\n");
    for (size_t d = 0; d < doors.size(); d++) {
        printf("  %s\n", doors[d].c_str());
        printf("    door                        %5.2f     %5.2f   (%s;%s)\n", calls[d].page, calls[d].bar,
               calls[d].page_calls.c_str(), calls[d].bar_calls.c_str());
        printf("    against the echo            %5.2f     %5.2f\n", ratio(calls[d].page, echo.page),
               ratio(calls[d].bar, echo.bar));
    }
    printf("  echo program (%zu bytes)      %5.2f     %5.2f   (%s;%s)\n", page_bytes, echo.page, echo.bar,
           echo.page_calls.c_str(), echo.bar_calls.c_str());
    printf("Clock readings (preloaded counter)\n");
    for (size_t d = 0; d < doors.size(); d++)
        printf("  %s\n    door                        %5.2f     %5.2f\n", doors[d].c_str(), readings[d].page,
               readings[d].bar);
    if (doors.size() == 2) {
        printf("Second door against the first: system calls %.2f and %.2f, clock readings %.2f and %.2f\n",
               ratio(calls[1].page, calls[0].page), ratio(calls[1].bar, calls[0].bar),
               ratio(readings[1].page, readings[0].page), ratio(readings[1].bar, readings[0].bar));
    }
    std::string rm = std::string("rm -rf ") + dir;
    if (system(rm.c_str()) != 0) return 1;
    return 0;
}
