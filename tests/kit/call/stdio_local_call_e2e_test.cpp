// A local call on a board that runs every door on standard input and
// output (DOOR_SERIAL=stdio), as the sysop's own logon at the board's
// console or a caller behind a COM0 drop file gives it: the door cannot
// tell the operator there from a caller, so that terminal is the caller's
// line.  The door draws its screen there and takes its keys from there as
// a caller's: the first screen comes, a level change is made and posted,
// ESC leaves; ESC j opens no shell (no key there is a sysop key), and no
// local screen is drawn on it.
#include "tests/notice/jam_base_reader.h"
#include "tests/support/board_fixture.h"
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
const std::string DOWN = "\x1b[B";
const std::string CONSOLE_TAKE_OVER = "\x1b[?1049h";   // the local console's alternate screen

struct LocalCall {
    const char *name;
    std::vector<std::string> args;
    bool com0_dorinfo;   // a DORINFO1.DEF of a local logon (COM0) in the door's directory
};

const LocalCall CALLS[] = {
    {"LocalOption", {"-L", "-USERNAME", "Sysop", "-SECURITY", "255"}, false},
    {"Com0Dorinfo", {}, true},
};

void PrintTo(const LocalCall &c, std::ostream *os) { *os << c.name; }


class StdioLocalCall : public ::testing::TestWithParam<LocalCall> {
protected:
    TestBoard board{three_user_board(), {}};
    DoorRun run;

    std::string mark() const { return board.file("shell_ran"); }

    void start()
    {
        const std::string shell = board.file("shell.sh");
        std::ofstream(shell, std::ios::binary) << "#!/bin/sh\ntouch '" << mark() << "'\n";
        chmod(shell.c_str(), 0755);
        if (GetParam().com0_dorinfo)
            std::ofstream(board.file("DORINFO1.DEF"), std::ios::binary) << com0_dorinfo();
        ASSERT_TRUE(run.start(board.path(), GetParam().args, DoorSide::Local,
                              {"DOOR_SERIAL=stdio", "SHELL=" + shell}));
        ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
        run.settle(300);
    }
    void keys(const std::string &k)
    {
        run.send(k);
        run.settle(250);
    }
};

TEST_P(StdioLocalCall, TheTerminalIsTheCallersLine)
{
    start();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(run.screen().row_contains(3, "执法者：Sysop")) << run.screen().dump();

    // A level change of 张伟 (row 2 of the table), posted as a notice.
    run.send(DOWN);
    keys("\r");
    keys("44\r");
    keys("违反站规\r");
    ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, "===> OK, 通知信号为1"); }))
        << run.screen().dump();
    uint16_t level = 0;
    ASSERT_TRUE(read_user_security(board.file("USERS.BBS"), "张伟", &level));
    EXPECT_EQ(level, 44);
    const std::vector<JamMessage> base = read_jam_base(board.file("NOTICES"));
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0].sub(2), "Sysop");
    EXPECT_EQ(base[0].sub(3), "张伟");

    // ESC j in the search prompt: ESC cancels the prompt, and j is no
    // sysop key from this terminal.
    run.send("*");
    ASSERT_TRUE(run.wait_for_text(SEARCH_PROMPT)) << run.screen().dump();
    run.send("\x1bj");
    EXPECT_TRUE(run.wait_until([&] { return !run.screen().contains(SEARCH_PROMPT); })) << run.screen().dump();
    run.settle(500);
    ASSERT_EQ(run.wait_exit(0), -1) << "ESC j ended the call";
    EXPECT_EQ(access(mark().c_str(), F_OK), -1) << "ESC j ran the sysop's shell";

    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(5000), 0) << run.errors();
    EXPECT_EQ(access(mark().c_str(), F_OK), -1);
    EXPECT_EQ(run.output().find(CONSOLE_TAKE_OVER), std::string::npos)
        << "a local screen was drawn on the caller's line";
    const std::vector<std::string> log = log_entries(board.file("ZEVOZIVU.LOG"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Exiting door");
}

INSTANTIATE_TEST_SUITE_P(OnStdio, StdioLocalCall, ::testing::ValuesIn(CALLS),
                         [](const ::testing::TestParamInfo<LocalCall> &info) { return info.param.name; });

}  // namespace
