// The caller's line is never the local console.  A board that runs a door
// on a pty of its own gives the door that pty as standard input, standard
// output and controlling terminal; the door reaches the same terminal
// through /dev/tty, /dev/pts/N, /proc/self/fd/0 or an inherited descriptor.
// The pty is named the sysop's (-SYSOPCONSOLE, as a sysop who set
// SysopConsole Yes in a door.cfg that such a board also reads would have
// it): the caller's line is never the console all the same.
// In each such set-up the caller sends every sysop key (chat, shell,
// keyboard off, hang-up, lock-out, back to the board) and none acts: no
// shell runs (the $SHELL leaves a mark), no chat screen, the door goes on
// with the caller's keys and ends normally, and no local screen is drawn
// on the caller's line.
#include "tests/support/board_fixture.h"
#include "tests/support/board_socket.h"
#include "tests/support/pty_harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string SEARCH_PROMPT = "请输入要找用户ID:";
const std::string HISTORY_TITLE = "级别记录: ";
const std::string CHAT_TITLE = "【 系统管理员与您交谈 】";
const std::string STEPPED_OUT = "系统管理员暂时离开，请稍候……";
const std::string CONSOLE_TAKE_OVER = "\x1b[?1049h";   // the local console's alternate screen
const std::string DOWN = "\x1b[B";
// Alt+C, J, K, H, L, D as a terminal sends them: ESC and the letter.
const char SYSOP_LETTERS[] = "cjkhld";
constexpr uint8_t BAR_ATTR = 14;   // yellow on black: the selection bar
const std::vector<std::string> REMOTE_ARGS = {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"};

struct Arrangement {
    const char *name;
    std::vector<std::string> env;
    std::vector<std::string> args;
    bool door32_on_stdin;   // DOOR32.SYS comm type 1, handle 0
    bool stdout_to_file;
};

const Arrangement ARRANGEMENTS[] = {
    {"StdioLine", {"DOOR_SERIAL=stdio"}, REMOTE_ARGS, false, false},
    // A local call on a board that runs its doors on stdio: the same pty.
    {"StdioLineLocalCall", {"DOOR_SERIAL=stdio"}, {"-L", "-USERNAME", "Sysop"}, false, false},
    {"DevTtyLine", {"DOOR_SERIAL=/dev/tty"}, REMOTE_ARGS, false, false},
    {"Door32HandleZero", {}, {}, true, true},
    {"ProcSelfFdZeroLine", {"DOOR_SERIAL=/proc/self/fd/0"}, REMOTE_ARGS, false, true},
};

void PrintTo(const Arrangement &a, std::ostream *os) { *os << a.name; }

class ConsoleNotLine : public ::testing::TestWithParam<Arrangement> {
protected:
    TestBoard board;
    DoorRun run;

    std::string mark() const { return board.file("shell_ran"); }

    void start()
    {
        const Arrangement &s = GetParam();
        const std::string shell = board.file("shell.sh");
        std::ofstream(shell, std::ios::binary) << "#!/bin/sh\ntouch '" << mark() << "'\n";
        chmod(shell.c_str(), 0755);
        std::vector<std::string> env = s.env;
        env.push_back("SHELL=" + shell);
        if (s.door32_on_stdin)
            std::ofstream(board.file("DOOR32.SYS"), std::ios::binary) << door32_text(1, 0, "Sysop");
        if (s.stdout_to_file) run.set_stdout_file(board.file("stdout.txt"));
        ASSERT_TRUE(run.start(board.path(), s.args, DoorSide::Local, env));
        ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
        run.settle(300);
    }
    bool door_runs() { return run.wait_exit(0) == -1; }
};

TEST_P(ConsoleNotLine, CallersSysopKeysDoNothing)
{
    start();
    // Each key is sent in the search prompt, where the ESC it starts with
    // only cancels the prompt; its letter then means nothing to the door.
    for (const char *letter = SYSOP_LETTERS; *letter; ++letter) {
        SCOPED_TRACE(std::string("ESC ") + *letter);
        run.send("*");
        ASSERT_TRUE(run.wait_for_text(SEARCH_PROMPT)) << run.screen().dump();
        run.send(std::string("\x1b") + *letter);
        EXPECT_TRUE(run.wait_until([&] { return !run.screen().contains(SEARCH_PROMPT); }))
            << run.screen().dump();
        run.settle(300);
        ASSERT_TRUE(door_runs()) << "the caller's key ended the call";
        // H is also the door's own key, the level history: its window is
        // closed again with H.
        if (*letter == 'h') {
            ASSERT_TRUE(run.wait_for_text(HISTORY_TITLE)) << run.screen().dump();
            run.send("h");
            EXPECT_TRUE(run.wait_until([&] { return !run.screen().contains(HISTORY_TITLE); }))
                << run.screen().dump();
        }
    }
    EXPECT_EQ(access(mark().c_str(), F_OK), -1) << "the caller's key ran the sysop's shell";

    // The caller's keys still reach the door: the bar moves down a row.
    ASSERT_EQ(run.screen().cell(3, 5).attr, BAR_ATTR) << run.screen().dump();
    run.send(DOWN);
    EXPECT_TRUE(run.wait_until([&] { return run.screen().cell(4, 5).attr == BAR_ATTR; }))
        << run.screen().dump();
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(5000), 0) << run.errors();

    EXPECT_EQ(run.output().find(CHAT_TITLE), std::string::npos);
    EXPECT_EQ(run.output().find(STEPPED_OUT), std::string::npos);
    EXPECT_EQ(run.output().find(CONSOLE_TAKE_OVER), std::string::npos)
        << "a local screen was drawn on the caller's line";
    EXPECT_EQ(access(mark().c_str(), F_OK), -1);
    // Entering, the drop file read when there is one, the door's protected
    // list, exiting.
    const std::vector<std::string> log = log_entries(board.file("ZEVOZIVU.LOG"));
    ASSERT_EQ(log.size(), GetParam().door32_on_stdin ? 4u : 3u);
    if (GetParam().door32_on_stdin) {
        EXPECT_EQ(log[1].rfind("Drop file ./DOOR32.SYS read (DOOR32.SYS)", 0), 0u) << log[1];
    }
    EXPECT_EQ(log.back(), "Exiting door");
}

INSTANTIATE_TEST_SUITE_P(CallersPty, ConsoleNotLine, ::testing::ValuesIn(ARRANGEMENTS),
                         [](const ::testing::TestParamInfo<Arrangement> &info) { return info.param.name; });

}  // namespace
