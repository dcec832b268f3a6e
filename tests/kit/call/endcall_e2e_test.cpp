// The end of the call as a board sees it: the door run on a test board, the
// call ended by the caller's line, the clock or the sysop's keys, with the
// exit status, the log's closing line, the ending window on the local
// screen only, and the drop file written back.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";

void write_lines(const std::string &path, const std::vector<std::string> &lines)
{
    std::string bytes;
    for (const auto &l : lines) bytes += l + "\r\n";
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> read_lines(const std::string &path)
{
    std::string bytes = read_file(path);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(bytes.substr(at, end - at));
    return lines;
}

// A 31-line DOOR.SYS for a local call of the operator with minutes left.
std::vector<std::string> door_sys(const std::string &minutes)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= 31; i++) lines.push_back(std::to_string(i));
    lines[0] = "COM0:";
    lines[1] = "0";
    lines[9] = "SYSOP";
    lines[14] = "100";
    lines[17] = std::to_string(std::stoi(minutes) * 60);
    lines[18] = minutes;
    lines[19] = "GR";
    return lines;
}

std::string dorinfo(const std::string &port)
{
    return "Demo Board\r\nDICK\r\nDENNISON\r\n" + port +
           "\r\n38400 BAUD,N,8,1\r\n0\r\nSYSOP\r\n\r\nHERE\r\n1\r\n100\r\n45\r\n";
}

bool log_ends_with(const std::string &dir, const std::string &line)
{
    std::string log = read_file(dir + "/ZEVOZIVU.LOG");
    std::string tail = "  " + line + "\r\n";
    return log.size() >= tail.size() && log.compare(log.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(EndCall, CarrierLostEndsWithErrorlevelOne)
{
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), demo_users()));
    std::ofstream(dir.file("DORINFO1.DEF"), std::ios::binary) << dorinfo("COM1");
    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), {}, DoorSide::Caller));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    run.hang_up();
    EXPECT_EQ(run.wait_exit(5000), 1) << run.errors();
    EXPECT_TRUE(log_ends_with(dir.path(), "Carrier lost, exiting door")) << read_file(dir.file("ZEVOZIVU.LOG"));
}

TEST(EndCall, NoTimeLeftEndsAtTheFirstCheck)
{
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), demo_users()));
    write_lines(dir.file("DOOR.SYS"), door_sys("0"));
    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), {}, DoorSide::Local));
    EXPECT_EQ(run.wait_exit(5000), 3) << run.errors();
    EXPECT_NE(run.output().find("Sorry, you have used up of your time for this session."), std::string::npos);
    // The first output call already checks: the main screen is never drawn.
    EXPECT_EQ(run.output().find("Tessvoln(2)"), std::string::npos);
    EXPECT_TRUE(log_ends_with(dir.path(), "User's time limit expired, exiting door"))
        << read_file(dir.file("ZEVOZIVU.LOG"));
}

// The sysop's lock-out key on the local keyboard: security 0 goes back to
// the board, the call is hung up, and the window says so locally.
TEST(EndCall, LockOutWritesSecurityZeroBack)
{
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), demo_users()));
    write_lines(dir.file("DOOR.SYS"), door_sys("30"));
    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), {}, DoorSide::Local));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    run.settle(200);
    run.send("\x1bl");   // Alt+L
    EXPECT_EQ(run.wait_exit(5000), 2) << run.errors();
    EXPECT_NE(run.output().find("Ending call..."), std::string::npos);
    std::vector<std::string> lines = read_lines(dir.file("DOOR.SYS"));
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[14], "0");
    EXPECT_EQ(lines[9], "SYSOP");
    EXPECT_TRUE(log_ends_with(dir.path(), "System operator terminating call, exiting door"))
        << read_file(dir.file("ZEVOZIVU.LOG"));
}

// A normal end shows its window on the local screen, never on the line.
TEST(EndCall, EndingWindowIsLocalOnly)
{
    for (DoorSide side : {DoorSide::Local, DoorSide::Caller}) {
        TempDir dir;
        ASSERT_TRUE(write_board(dir.path(), demo_users()));
        std::ofstream(dir.file("DORINFO1.DEF"), std::ios::binary)
            << dorinfo(side == DoorSide::Local ? "COM0" : "COM1");
        DoorRun run;
        ASSERT_TRUE(run.start(dir.path(), {}, side));
        ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
        run.settle(200);
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(5000), 0) << run.errors();
        bool shown = run.output().find("Program is exiting...") != std::string::npos;
        EXPECT_EQ(shown, side == DoorSide::Local);
        EXPECT_TRUE(log_ends_with(dir.path(), "Exiting door"));
    }
}

}  // namespace
