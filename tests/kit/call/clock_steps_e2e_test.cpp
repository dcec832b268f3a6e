// A step of the wall clock during a call (NTP, the sysop setting the date)
// neither ends nor lengthens it: the door runs under libfaketime, whose
// wall clock the test steps through its timestamp file while the
// monotonic clock runs on.  Stepped two hours ahead, the call goes on with
// its minutes whole; stepped two hours back, the inactivity limit still ends
// it on time.  Skips when libfaketime is not installed.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char LIBFAKETIME[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";

// A 31-line DOOR.SYS for a local call of the operator with 60 minutes left.
void write_door_sys(const std::string &path)
{
    std::string bytes;
    for (int i = 1; i <= 31; i++) {
        const std::string line = i == 1 ? "COM0:" : i == 2 ? "0" : i == 10 ? "SYSOP" : i == 15 ? "100"
                                 : i == 18 ? "3600" : i == 19 ? "60" : i == 20 ? "GR" : std::to_string(i);
        bytes += line + "\r\n";
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

void set_wall_offset(const std::string &file, const char *offset) { std::ofstream(file) << offset << "\n"; }

class ClockSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(LIBFAKETIME, R_OK) != 0) GTEST_SKIP() << "libfaketime is not installed";
        write_door_sys(board.file("DOOR.SYS"));
        set_wall_offset(offset_file(), "+0");
    }
    std::string offset_file() const { return board.file("faketime.rc"); }
    bool start()
    {
        return run.start(board.path(), {}, DoorSide::Local,
                         {std::string("LD_PRELOAD=") + LIBFAKETIME, "FAKETIME_TIMESTAMP_FILE=" + offset_file(),
                          "FAKETIME_NO_CACHE=1", "FAKETIME_DONT_FAKE_MONOTONIC=1",
                          "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"});
    }
    std::vector<std::string> door_sys() const { return read_crlf_lines(board.file("DOOR.SYS")); }
    TestBoard board;
    DoorRun run;
};

TEST_F(ClockSteps, WallClockTwoHoursAheadLeavesTheCallAndItsMinutes)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
    run.settle(3000);   // three seconds into the call
    set_wall_offset(offset_file(), "+2h");
    EXPECT_EQ(run.wait_exit(3000), -1) << "the call ended: " << run.errors();
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(5000), 0) << run.errors();
    const std::vector<std::string> lines = door_sys();
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[17], "3600");
    EXPECT_EQ(lines[18], "60");
    const std::string log = read_file(board.file("ZEVOZIVU.LOG"));
    EXPECT_NE(log.find("  Exiting door\r\n"), std::string::npos) << log;
}

TEST_F(ClockSteps, WallClockTwoHoursBackStillEndsTheCallOnTime)
{
    std::ofstream(board.file("door.cfg"), std::ios::app) << "InactivityTimeout 4\r\n";
    const long long started = monotonic_ms();
    ASSERT_TRUE(start());
    ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
    set_wall_offset(offset_file(), "-2h");
    EXPECT_EQ(run.wait_exit(10000), 4) << run.errors();
    const long long took = monotonic_ms() - started;
    EXPECT_GE(took, 3500);
    EXPECT_LE(took, 8000);
    const std::string log = read_file(board.file("ZEVOZIVU.LOG"));
    EXPECT_NE(log.find("User keyboard inactivity time limit exceeded, exiting door"), std::string::npos) << log;
}

}  // namespace
