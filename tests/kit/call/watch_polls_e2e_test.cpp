// What the watch costs, counted with strace on the real door: from the read
// of one key to the read of the next, a page turn makes at most 4 system
// calls (the key's read, the page's pread, the frame's one write and the
// poll that waits for the next key) and a bar move at most 3, idle waits
// aside (polls of 500 ms or more that time out); an idle door sleeps until
// the next thing that is due, so that in 10 idle seconds on the local
// console it waits at most 4 times.  Skips when strace is not installed or
// cannot trace here.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char STRACE[] = "/usr/bin/strace";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string RIGHT = "\x1b[C", LEFT = "\x1b[D", DOWN = "\x1b[B", UP = "\x1b[A";
constexpr int KERNEL_TICK_MS = 500;

std::vector<BoardUser> numbered(int count)
{
    std::vector<BoardUser> users(count);
    for (int i = 0; i < count; i++) users[i].name = "User " + std::to_string(i);
    return users;
}

// The calls of one key: from the read that brought the key to the read of
// the next one.
struct KeySpan {
    std::string key;    // as strace shows it ("\33[C")
    int calls = 1;      // system calls, the key's read among them, idle ticks aside
    int line_writes = 0;
    std::string listed;   // their names, for the message
};

// Splits a trace of every system call at each read of a cursor key or a
// lone ESC from the line.
std::vector<KeySpan> key_spans(const std::string &log)
{
    static const std::regex call(R"(^(?:\d+\s+)?(\w+)\((\d+)?(.*)\)\s+=\s+(-?\d+))");
    static const std::regex key_read(R"re(^, "(\\33(?:\[[A-D])?)", \d+$)re");
    std::vector<KeySpan> spans;
    std::string line_fd;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, call)) continue;
        const std::string name = m[1], fd = m[2], rest = m[3], result = m[4];
        std::smatch k;
        if (name == "read" && std::regex_match(rest, k, key_read)) {
            line_fd = fd;
            spans.push_back({k[1], 1, 0, "read"});
            continue;
        }
        if (spans.empty()) continue;
        if (name == "write" && fd == line_fd) spans.back().line_writes++;
        // poll(fds, nfds, timeout): an idle tick waits the whole tick and
        // times out.
        const size_t comma = rest.rfind(", ");
        const int timeout = comma == std::string::npos ? -1 : atoi(rest.c_str() + comma + 2);
        if (name == "poll" && result == "0" && timeout >= KERNEL_TICK_MS) continue;
        spans.back().calls++;
        spans.back().listed += " " + name;
    }
    return spans;
}

// Starts the door with door_args under strace (strace_args: what it logs,
// and where) on the given side, and waits for its main screen.
void start_traced(DoorRun &run, const TempDir &dir, std::vector<std::string> strace_args,
                  const std::vector<std::string> &door_args, DoorSide side)
{
    run.set_program(STRACE);
    strace_args.push_back(ZEVOZIVU_BIN);
    strace_args.insert(strace_args.end(), door_args.begin(), door_args.end());
    ASSERT_TRUE(run.start(dir.path(), strace_args, side, {"ASAN_OPTIONS=detect_leaks=0"}));
    ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
}

TEST(WatchPolls, PageTurnInFourSystemCallsAndBarMoveInThreeWithOneWrite)
{
    if (access(STRACE, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), numbered(60)));
    const std::string log = dir.file("trace.log");
    DoorRun run;
    start_traced(run, dir, {"-o", log}, {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"}, DoorSide::Caller);
    if (HasFatalFailure()) return;
    run.settle(300);
    // Three page turns forward and back, then bar moves down and up; each key
    // waits until its frame has arrived whole.
    const std::vector<std::string> keys = {RIGHT, RIGHT, LEFT, DOWN, DOWN, UP};
    for (const std::string &key : keys) {
        run.send(key);
        run.settle(150);
    }
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(10000), 0) << run.errors();

    std::vector<KeySpan> spans = key_spans(read_file(log));
    if (spans.empty()) GTEST_SKIP() << "strace cannot trace here: " << read_file(log).substr(0, 200);
    // The last span is the ESC that ends the door.
    ASSERT_EQ(spans.size(), keys.size() + 1) << read_file(log).substr(0, 2000);
    for (size_t i = 0; i < keys.size(); i++) {
        SCOPED_TRACE("key " + std::to_string(i) + " " + spans[i].key + ":" + spans[i].listed);
        const bool page_turn = keys[i] == RIGHT || keys[i] == LEFT;
        EXPECT_LE(spans[i].calls, page_turn ? 4 : 3);
        EXPECT_EQ(spans[i].line_writes, 1);
    }
}

// Seconds since 1970 with microseconds, as strace -ttt prints them.
double wall_seconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

// The waits (any call that can sleep) a trace shows starting between from and to.
int waits_between(const std::string &log, double from, double to)
{
    static const std::regex call(R"(^(?:\d+\s+)?(\d+\.\d+) (\w+)\()");
    static const std::regex wait_name("poll|ppoll|select|pselect6|epoll_wait|epoll_pwait|nanosleep|clock_nanosleep");
    int waits = 0;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, call) || !std::regex_match(std::string(m[2]), wait_name)) continue;
        const double at = atof(std::string(m[1]).c_str());
        if (at >= from && at < to) waits++;
    }
    return waits;
}

TEST(WatchPolls, IdleDoorWaitsAtMostFourTimesInTenSeconds)
{
    if (access(STRACE, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), numbered(20)));
    const std::string log = dir.file("trace.log");
    DoorRun run;
    start_traced(run, dir,
                 {"-f", "-ttt", "-o", log, "-e",
                  "trace=poll,ppoll,select,pselect6,epoll_wait,epoll_pwait,nanosleep,clock_nanosleep"},
                 {"-L", "-USERNAME", "Sysop"}, DoorSide::Local);
    if (HasFatalFailure()) return;
    run.settle(500);
    const double from = wall_seconds();
    run.settle(10500);   // reads whatever comes; nothing should
    const double to = from + 10;
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(10000), 0) << run.errors();

    const std::string trace = read_file(log);
    if (trace.find("poll") == std::string::npos) GTEST_SKIP() << "strace cannot trace here: " << trace.substr(0, 200);
    EXPECT_LE(waits_between(trace, from, to), 4) << trace.substr(trace.size() > 3000 ? trace.size() - 3000 : 0);
}

}  // namespace
