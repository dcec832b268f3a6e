// The audit trail of level changes in the call's log, line by line: a
// change, the operator's own change, a protected user, a level out of
// range and a notice that failed, each one entry line in the log's format.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::string DOWN = "\x1b[B";
const std::string UP = "\x1b[A";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";

// The protected user goes in as the fourth record, behind the three of the shared board. The test
// walks the list with relative cursor keys, so this order decides whose record each Enter opens.
std::vector<BoardUser> board_users()
{
    std::vector<BoardUser> users = three_user_board();
    users.push_back(BoardUser{});
    users[3].name = "李四";
    users[3].security = 90;
    return users;
}

class LevelAudit : public ::testing::TestWithParam<DoorSide> {
protected:
    std::vector<std::string> door_args()
    {
        if (GetParam() == DoorSide::Caller) return {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"};
        return {"-L", "-USERNAME", "Sysop"};
    }
    void keys(const std::string &k, int quiet_ms = 250)
    {
        run.send(k);
        run.settle(quiet_ms);
    }
    bool wait_row22(const std::string &text)
    {
        return run.wait_until([&] { return run.screen().row_contains(22, text); });
    }
    bool wait_panel_clear()
    {
        // Columns 60 to 80 with both ends counted are 21 cells, hence the 21 blanks.
        return run.wait_until([&] { return run.screen().text(16, 60, 80) == std::string(21, ' '); }, 4000);
    }
    // The directory is declared before the run, so it is destroyed after it and outlives the door
    // that works in it.
    TempDir dir;
    DoorRun run;
};

// All steps share one session and one cursor: each DOWN or UP counts from the row the step before
// left. The successful notice has to come before the index file is removed, as it needs a whole
// base.
TEST_P(LevelAudit, OneLinePerChangeRefusalAndFailure)
{
    ASSERT_TRUE(write_board(dir.path(), board_users(), {"李四"}));
    ASSERT_TRUE(run.start(dir.path(), door_args(), GetParam()));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    run.settle(200);

    // The operator's own level takes no reason and sends no notice, so the level is the only input
    // here.
    keys("\r");   // own record
    keys("77\r");
    ASSERT_TRUE(wait_row22("-OK-")) << run.screen().dump();
    run.settle(300);
    keys(DOWN + "\r");   // 张伟
    keys("40\r");
    keys("rude\r");
    ASSERT_TRUE(wait_row22("===> OK, 通知信号为1")) << run.screen().dump();
    run.settle(300);
    // 300 is above the top level of 255, so the entry ends before a reason is asked for.
    keys(DOWN + "\r");   // Tom
    keys("300\r");
    ASSERT_TRUE(wait_panel_clear());
    // The refusal comes at Enter, so no level is typed for this user.
    keys(DOWN + "\r");   // 李四, protected
    ASSERT_TRUE(run.wait_until([&] { return run.screen().text(5, 60, 80) == std::string(21, ' '); }, 4000));
    keys(UP + "\r");   // Tom again
    keys("20\r");
    // Gone after the check at Enter: the post itself fails.
    std::filesystem::remove(dir.file("NOTICES.jdx"));
    // This reason completes the entry and starts the post, which now finds no index file.
    keys("x\r");
    ASSERT_TRUE(wait_row22("===> 通知失败, 级别未改")) << run.screen().dump();
    run.settle(2300);
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);

    std::string log = read_file(dir.file("ZEVOZIVU.LOG"));
    std::vector<std::string> entries;
    // The hour is padded with a blank, so " 9:05:00" matches and "09:05:00" does not.
    const std::regex entry("> [ 1-2][0-9]:[0-5][0-9]:[0-5][0-9]  (.*)");
    // Searching from offset 2 keeps a CR LF that opens the log from being taken for the heading's
    // end.
    size_t at = log.find("\r\n", 2) + 2;   // behind the heading
    for (size_t end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
        std::string line = log.substr(at, end - at);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
        entries.push_back(m[1]);
    }
    // The loop leaves the position just behind the last CR LF, so any unfinished line after it
    // makes the two differ.
    EXPECT_EQ(at, log.size()) << "every line ends in CR LF";
    const std::vector<std::string> expected = {
        "Sysop entering door",
        "Protected list: " + dir.file("NOEDIT.TXT") + " (the door's directory) read as GB2312, 1 name",
        "Own level of Sysop 255 -> 77",
        "Level of 张伟 50 -> 40, notice 1",
        "Level of Tom not changed: 300 out of range 1-255",
        "Level of 李四 not changed: protected user",
        "Level of Tom not changed: notice failed, base missing",
        "Exiting door",
    };
    // Comparing whole lists also catches a surplus, repeated or misplaced entry.
    EXPECT_EQ(entries, expected) << log;
}

INSTANTIATE_TEST_SUITE_P(BothSides, LevelAudit, ::testing::Values(DoorSide::Local, DoorSide::Caller),
                         [](const ::testing::TestParamInfo<DoorSide> &info) {
                             return info.param == DoorSide::Local ? "Local" : "Caller";
                         });

}  // namespace
