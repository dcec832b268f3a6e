// A drop file that the search finds and that was written longer before the
// start than the minutes left it gives describes a call that has ended: it
// is passed over, and the start goes on as with no file (the failure report,
// or the command line's call, says which file and how old).  So is one
// dated more than a few minutes in the future, which no board wrote for
// this call.  A file named by -D or BBSDir is taken whatever its date, and
// the log says when it is dated in the future.  The age rule counts whole
// minutes, and the age reads in words.
#include "tests/kit/board/dropfile_test_fixture.h"

#include "kit/board/dropfile_age.h"
#include "kit/line/line.h"
#include "tests/support/board_fixture.h"
#include "tests/support/board_socket.h"

#include <sys/socket.h>

namespace {

constexpr time_t START = 1700000000;

TEST(DropFileAge, StaleWhenWrittenLongerAgoThanTheMinutesLeft)
{
    const struct {
        long long age;   // seconds before the start
        long minutes;
        bool stale;
    } cases[] = {
        {0, 60, false},          {60 * 60, 60, false},     {60 * 60 + 59, 60, false},
        {61 * 60, 60, true},     {3 * 86400, 60, true},    {3 * 86400, 5000, false},
        {59, 0, false},          {60, 0, true},            {120, -5, true},
        {-3600, 0, false},       {-86400, 60, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.age) + " s old, " + std::to_string(c.minutes) + " minutes left");
        EXPECT_EQ(dropfile_is_stale(static_cast<time_t>(START - c.age), START, c.minutes), c.stale);
    }
}

TEST(DropFileAge, AgeInWords)
{
    const struct {
        long long age;
        const char *text;
    } cases[] = {
        {0, "0 s"},          {-40, "0 s"},           {119, "119 s"},           {120, "2 min"},
        {3599, "59 min"},    {3600, "1 h 0 min"},    {3 * 3600 + 600, "3 h 10 min"},
        {2 * 86400 - 1, "47 h 59 min"},   {3 * 86400 + 7200 + 5, "3 days 2 h"},
    };
    for (const auto &c : cases) {
        char text[32];
        dropfile_age_text(static_cast<time_t>(START - c.age), START, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.age;
    }
}

TEST(DropFileAge, FutureWhenDatedMoreThanAFewMinutesAhead)
{
    const struct {
        long long ahead;   // seconds after the start
        bool future;
    } cases[] = {
        {-86400, false}, {0, false}, {60, false}, {300, false}, {301, true}, {3600, true}, {400LL * 86400, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dropfile_is_future(static_cast<time_t>(START + c.ahead), START), c.future) << c.ahead;
}

// The log's entries of a call the command line's -B and -P start (the drop
// file read, or none), as od_init writes them once the log is open.
std::vector<std::string> command_line_call_logged()
{
    cmdline_state.rate_given = cmdline_state.port_given = true;
    od_control.baud = 38400;
    strcpy(od_control.user_name, "Sysop");
    EXPECT_TRUE(dropfile_choose_source());
    od_control.od_logfile = ODLogEnable;
    strcpy(od_control.od_logfile_name, "T.LOG");
    log_open();
    dropfile_log_read();
    log_close(13, 0);
    log_reset();
    return log_entries("T.LOG");
}

// A DOOR.SYS of node 2's operator (level 200, 60 minutes) dated around the
// start of a call on the command line's values (-B and -P), found by the
// search or named with -D: taken or passed over, and what the log says.
class DatedDropFile : public DropDir {
protected:
    std::vector<std::string> start_and_log(long long written_after_start, bool named)
    {
        reset_call_values();
        unlink("T.LOG");
        write_local_door_sys("OLD OPERATOR", "200");
        call_start.start_time = time(nullptr);
        struct utimbuf times;
        times.actime = times.modtime = static_cast<time_t>(call_start.start_time + written_after_start);
        EXPECT_EQ(utime("DOOR.SYS", &times), 0);
        if (named) strcpy(od_control.info_path, "DOOR.SYS");
        const std::vector<std::string> log = command_line_call_logged();
        // Between the entering line and the closing one.
        return log.size() > 2 ? std::vector<std::string>(log.begin() + 1, log.end() - 1) : log;
    }
};

TEST_F(DatedDropFile, PassedOverWhenInTheFutureUnlessNamed)
{
    const struct {
        const char *what;
        long long written;   // seconds after the start
        bool named, taken;
        const char *logged;  // the start of the log's line
    } cases[] = {
        {"10 s before", -10, false, true, "Drop file ./DOOR.SYS read (DOOR.SYS), written 10 s before the start"},
        {"2 min after, the clocks apart", 120, false, true,
         "Drop file ./DOOR.SYS read (DOOR.SYS), written 0 s before the start"},
        {"an hour ahead", 3600, false, false,
         "Passed over ./DOOR.SYS, found by the search: dated 1 h 0 min after the start, in the future, so no "
         "board wrote it for this call"},
        {"400 days ahead", 400LL * 86400, false, false,
         "Passed over ./DOOR.SYS, found by the search: dated 400 days 0 h after the start, in the future"},
        {"an hour ahead, named", 3600, true, true,
         "Drop file DOOR.SYS read (DOOR.SYS), dated 1 h 0 min after the start: in the future"},
        {"three days old", -3 * 86400, false, false,
         "Passed over ./DOOR.SYS, found by the search: written 3 days 0 h before the start, longer ago"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> log = start_and_log(c.written, c.named);
        EXPECT_EQ(od_control.user_security == 200, c.taken);
        EXPECT_EQ(od_control.od_info_type == DROPFILE_NONE, !c.taken);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind(c.logged, 0), 0u) << log[0];
    }
}

constexpr time_t THREE_DAYS = 3 * 86400 + 30;

class OldDropFile : public DropDir {
protected:
    // A DOOR.SYS of node 2's operator (level 200, 60 minutes), written
    // three days before now, in the current directory; node 2's own
    // directory empty.  The call starts now.
    void SetUp() override
    {
        DropDir::SetUp();
        ASSERT_EQ(mkdir("node2", 0755), 0);
        write_local_door_sys("OLD OPERATOR", "200");
        call_start.start_time = time(nullptr);
        struct utimbuf times;
        times.actime = times.modtime = call_start.start_time - THREE_DAYS;
        ASSERT_EQ(utime("DOOR.SYS", &times), 0);
    }
};

TEST_F(OldDropFile, FoundByTheSearchItIsPassedOver)
{
    strcpy(od_control.info_path, "node2");
    const std::string out = start_call_output(tmp.file("stdout.txt"));
    EXPECT_NE(out.find("Unable to read door information (drop) file.\n"
                       "Passed over ./DOOR.SYS, found by the search: written 3 days 0 h before the start, "
                       "longer ago than the 60 minutes left it gives, so its call has ended"),
              std::string::npos)
        << out;
    EXPECT_STREQ(od_control.user_name, "");
    EXPECT_NE(od_control.user_security, 200);
}

TEST_F(OldDropFile, NamedByDOrBbsDirItIsTaken)
{
    for (const char *named : {"DOOR.SYS", "./door.sys"}) {
        SCOPED_TRACE(named);
        reset_call_values();
        call_start.start_time = time(nullptr);
        strcpy(od_control.info_path, named);
        ASSERT_TRUE(dropfile_choose_source());
        EXPECT_STREQ(od_control.user_name, "Old Operator");
        EXPECT_EQ(od_control.user_security, 200);
    }
}

// With -B and -P the call runs on the command line's values, as without a
// file, and the log says what was passed over.
TEST_F(OldDropFile, CommandLineCallGoesOnAndTheLogNamesTheFilePassedOver)
{
    const std::vector<std::string> log = command_line_call_logged();
    EXPECT_EQ(od_control.od_info_type, DROPFILE_NONE);
    EXPECT_STREQ(od_control.user_name, "Sysop");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].rfind("Passed over ./DOOR.SYS, found by the search: written 3 days 0 h", 0), 0u) << log[1];
}

}  // namespace

namespace {

// A DOOR32.SYS that an ended call left, naming a socket that happens to be
// open in the door: passed over, it hands the line nothing, and the call on
// the command line's values uses the line DOOR_SERIAL names.
TEST_F(OldDropFile, PassedOverDoor32HandsTheLineNoDescriptor)
{
    ASSERT_EQ(unlink("DOOR.SYS"), 0);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    write("DOOR32.SYS", door32_text(2, sockets[0], "Old Operator", 200, 60));
    struct utimbuf times;
    times.actime = times.modtime = call_start.start_time - THREE_DAYS;
    ASSERT_EQ(utime("DOOR32.SYS", &times), 0);
    cmdline_state.rate_given = cmdline_state.port_given = true;
    od_control.baud = 38400;
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(od_control.od_info_type, DROPFILE_NONE);
    char device[64];
    line_device_name(od_control.port, device, sizeof device);
    EXPECT_STRNE(device, ("descriptor " + std::to_string(sockets[0])).c_str());
    close(sockets[0]);
    close(sockets[1]);
}

}  // namespace
