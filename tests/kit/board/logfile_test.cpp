// The log file: the bytes of whole calls with an injected clock, appending,
// the forced ends' closing lines, and the cases in which no file is written.
#include "kit/board/logfile.h"
#include "kit/line/clock.h"
#include "kit/odkit.h"
#include "tests/support/pty_harness.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Drives the log through whole calls and compares the bytes left on disk. The fixture clears
// od_control, points the log at a file in a temporary directory and installs test_clock, which
// hands out the times queued in clock_times. A test changes the fields it is about, usually runs
// open, close and reset through call(), then reads the file back. The queue and od_control are
// shared globals, so both must be set before the log is opened.
std::deque<time_t> clock_times;
time_t test_clock(void)
{
    // The queue must hold at least one time here: front() on an empty deque is undefined.
    time_t t = clock_times.front();
    // The last time is never popped, so with {open, open, close} the third read and each later one
    // give the closing time.
    if (clock_times.size() > 1) clock_times.pop_front();
    return t;
}

// Seconds of a UTC date and time (the tests run with TZ=UTC0).
time_t at(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0: 5 January 1998 is stored as 98, 0, 5.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

std::string slurp(const std::string &path)
{
    // Binary mode keeps each \r\n as it was written. A file that can't be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class LogFile : public ::testing::Test {
protected:
    TempDir tmp;
    std::string log_path;

    void SetUp() override
    {
        setenv("TZ", "UTC0", 1);
        tzset();
        // od_control outlives a test, so texts and flags set by an earlier one are wiped before
        // the names are filled in.
        memset(&od_control, 0, sizeof od_control);
        od_control.od_logfile = ODLogEnable;
        strcpy(od_control.od_prog_name, "[Tessvoln之二  Quorvane]");
        strcpy(od_control.user_name, "Zhang San");
        log_path = tmp.file("ZEVOZIVU.LOG");
        strcpy(od_control.od_logfile_name, log_path.c_str());
        clock_set_for_test(nullptr, test_clock);
        log_reset();
    }
    void TearDown() override
    {
        // The log is reset while its directory still exists; tmp is destroyed only after TearDown.
        log_reset();
        clock_set_for_test(nullptr, nullptr);
    }
    // One call: opened at the first time, closed at the second.
    void call(time_t open, time_t close, int message = 13, int errorlevel = 0)
    {
        // Opening has to use up the first two times, so that the entering line shows the opening
        // time and the closing line gets the third.
        clock_times = {open, open, close};
        log_open();
        log_close(message, errorlevel);
        log_reset();
    }
};

}  // namespace

TEST_F(LogFile, WholeCallBytes)
{
    call(at(1998, 1, 5, 9, 5, 3), at(1998, 1, 5, 9, 12, 47));
    EXPECT_EQ(slurp(log_path),
              "\r\n"
              "----------  Mon 05 Jan 98, [Tessvoln之二  Quorvane]\r\n"
              ">  9:05:03  Zhang San entering door\r\n"
              ">  9:12:47  Exiting door\r\n");
}

TEST_F(LogFile, HourFormsAndTwoDigitYear)
{
    // A quarter past midnight in a year ending in 05, leaving at ten.
    call(at(2005, 3, 9, 0, 15, 0), at(2005, 3, 9, 10, 0, 9));
    // Hours are padded with a blank, not a zero, so 0:15 has two blanks after the > and 10:00 has
    // one. The year keeps its zero: 2005 is written 05.
    EXPECT_EQ(slurp(log_path),
              "\r\n"
              "----------  Wed 09 Mar 05, [Tessvoln之二  Quorvane]\r\n"
              ">  0:15:00  Zhang San entering door\r\n"
              "> 10:00:09  Exiting door\r\n");
}

TEST_F(LogFile, TwoRunsAppendTwoBlocks)
{
    // This call crosses midnight and the new year. Only the block's header carries a date, so the
    // closing 0:00:01 stands under Tue 31 Dec.
    call(at(2024, 12, 31, 23, 59, 58), at(2025, 1, 1, 0, 0, 1));
    strcpy(od_control.user_name, "李四");
    call(at(2025, 1, 1, 8, 0, 0), at(2025, 1, 1, 8, 1, 0));
    EXPECT_EQ(slurp(log_path),
              "\r\n"
              "----------  Tue 31 Dec 24, [Tessvoln之二  Quorvane]\r\n"
              "> 23:59:58  Zhang San entering door\r\n"
              ">  0:00:01  Exiting door\r\n"
              "\r\n"
              "----------  Wed 01 Jan 25, [Tessvoln之二  Quorvane]\r\n"
              ">  8:00:00  李四 entering door\r\n"
              ">  8:01:00  Exiting door\r\n");
}

TEST_F(LogFile, ClosingLineNamesHowTheCallEnded)
{
    struct Case {
        int message, errorlevel;
        const char *line;
    };
    // Messages 0 to 4 come with errorlevel message + 1, which their lines do not show; message -1
    // selects the line that prints the errorlevel itself.
    const Case cases[] = {
        {0, 1, "Carrier lost, exiting door"},
        {1, 2, "System operator terminating call, exiting door"},
        {2, 3, "User's time limit expired, exiting door"},
        {3, 4, "User keyboard inactivity time limit exceeded, exiting door"},
        {4, 5, "System operator returning user to BBS, exiting door"},
        {-1, 2, "Exiting door with errorlevel 2"},
    };
    for (const Case &c : cases) {
        // The log appends, so the file is removed to let each case start from nothing.
        unlink(log_path.c_str());
        call(at(2020, 6, 1, 12, 0, 0), at(2020, 6, 1, 12, 30, 0), c.message, c.errorlevel);
        std::string text = slurp(log_path);
        std::string last = "> 12:30:00  " + std::string(c.line) + "\r\n";
        // Guards the subtraction below: with a text shorter than the expected line the unsigned
        // difference would wrap and substr would throw.
        ASSERT_GE(text.size(), last.size());
        EXPECT_EQ(text.substr(text.size() - last.size()), last);
    }
}

TEST_F(LogFile, NothingIsWrittenAfterTheClosingLine)
{
    call(at(2020, 6, 1, 12, 0, 0), at(2020, 6, 1, 12, 1, 0));
    std::string before = slurp(log_path);
    // call() has closed and reset the log, so a late write must report failure and not open the
    // file again.
    EXPECT_FALSE(od_log_write("late"));
    EXPECT_EQ(slurp(log_path), before);
}

TEST_F(LogFile, NoFileWritten)
{
    struct Case {
        const char *what;
        std::string name;
        bool disable;
    };
    const Case cases[] = {
        {"missing directory", tmp.file("no/such/dir/ZEVOZIVU.LOG"), false},
        {"logging disabled", log_path, true},
    };
    for (const Case &c : cases) {
        strcpy(od_control.od_logfile_name, c.name.c_str());
        od_control.od_logfile_disable = c.disable;
        // One time is enough for any number of reads, since test_clock keeps its last entry.
        clock_times = {at(2020, 1, 1, 1, 1, 1)};
        log_open();
        // A disabled log reports success; one that could not open does not.
        EXPECT_EQ(od_log_write("event"), c.disable) << c.what;
        log_close(13, 0);
        log_reset();
        EXPECT_NE(access(c.name.c_str(), F_OK), 0) << c.what;
    }
}

TEST_F(LogFile, NameDefaultsAndDosPaths)
{
    char old_cwd[4096];
    // The working directory belongs to the whole process, so it is saved here and restored at the
    // end for the tests that follow.
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    ASSERT_EQ(mkdir("logs", 0755), 0);

    const std::pair<const char *, const char *> cases[] = {
        {"", "DOOR.LOG"},
        {"C:logs\\door.log", "logs/door.log"},
    };
    // Files are looked up relative to the temporary directory. For C:logs\door.log the drive is
    // dropped and the backslash becomes a slash, giving logs/door.log.
    for (const auto &[name, file] : cases) {
        strcpy(od_control.od_logfile_name, name);
        call(at(2020, 1, 1, 1, 1, 1), at(2020, 1, 1, 1, 2, 1));
        EXPECT_NE(slurp(file).find("Zhang San entering door"), std::string::npos) << name;
    }
    // The path is translated only for opening; the field keeps the name as the program set it.
    EXPECT_STREQ(od_control.od_logfile_name, "C:logs\\door.log");
    ASSERT_EQ(chdir(old_cwd), 0);
}

TEST_F(LogFile, TablesFilledWhereUnset)
{
    // Set before log_fill_tables, which must fill the entries around these two and leave them
    // alone.
    od_control.od_logfile_messages[13] = "Bye from %s";
    od_control.od_day[1] = "Lun";
    log_fill_tables();
    EXPECT_STREQ(od_control.od_logfile_messages[0], "Carrier lost, exiting door");
    EXPECT_STREQ(od_control.od_logfile_messages[11], "%s entering door");
    EXPECT_STREQ(od_control.od_logfile_messages[12], "Reason for chat: %s");
    EXPECT_STREQ(od_control.od_day[0], "Sun");
    EXPECT_STREQ(od_control.od_month[11], "Dec");

    // The program's own texts stay, and an argument-less closing line with
    // a conversion in it is written as it stands.
    call(at(1998, 1, 5, 9, 5, 3), at(1998, 1, 5, 9, 12, 47));
    // 5 January 1998 is a Monday, day index 1, so the header must pick up the replaced name.
    std::string text = slurp(log_path);
    EXPECT_NE(text.find("Lun 05 Jan 98"), std::string::npos);
    EXPECT_NE(text.find(">  9:12:47  Bye from %s\r\n"), std::string::npos);
}
