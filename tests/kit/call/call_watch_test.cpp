// The watch over the call: minutes counted down by the clock with their
// warnings, the inactivity limit, and the sysop's local keys, each forced
// end with its errorlevel, text and closing log line.  The ends run in
// child processes (they end the process); the clock is the test's.
#include "tests/kit/board/dropfile_test_fixture.h"

#include "kit/call/call_watch.h"
#include "kit/call/end_call.h"
#include "kit/board/logfile.h"
#include "kit/screen/encode.h"
#include "kit/screen/keys.h"
#include "kit/screen/output.h"
#include "kit/call/sysop_actions.h"
#include "tests/support/board_fixture.h"

#include <cstdint>

namespace {

time_t fake_now;
time_t fake_clock() { return fake_now; }

// What the caller was sent; in a child process also copied to standard
// error, where the death test's pattern looks for it.
std::string sent;
bool sent_to_stderr;
void capture(const void *data, size_t length)
{
    sent.append(static_cast<const char *>(data), length);
    if (sent_to_stderr) fwrite(data, 1, length, stderr);
}

std::string last_log_line()
{
    std::string log = read_file("T.LOG");
    if (log.size() < 2) return "";
    size_t end = log.size() - 2;
    size_t start = log.rfind('\n', end - 1);
    return log.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

class Watch : public DropDir {
protected:
    void SetUp() override
    {
        DropDir::SetUp();
        settle_local_door_sys_call();

        fake_now = 2000000000;
        call_watch_clock = fake_clock;
        log_clock = fake_clock;
        call_start.start_time = fake_now;
        sent.clear();
        sent_to_stderr = false;
        encode_set_sink(capture);
        input_queue_clear();
        call_watch_start();
    }
    void TearDown() override
    {
        od_flush_output();   // what this test left unsent goes to its own capture
        call_watch_stop();
        call_watch_clock = nullptr;
        log_clock = nullptr;
        log_reset();
        encode_set_sink(nullptr);
        input_queue_clear();
        DropDir::TearDown();
    }
    // In the child: the log opened (as at the end of od_init), the caller's
    // bytes copied to standard error.
    static void child_start()
    {
        log_open();
        sent_to_stderr = true;
    }
    static std::string flushed()
    {
        od_flush_output();
        return sent;
    }
};

/* ==== Minutes left ==== */

TEST_F(Watch, MinutesLeftFallOncePerWholeMinuteOfTheCall)
{
    struct Case {
        time_t elapsed;
        int left;
    };
    od_control.od_inactivity = 0;   // no inactivity limit in the way
    for (Case c : {Case{0, 60}, Case{59, 60}, Case{60, 59}, Case{185, 57}, Case{185, 57}, Case{600, 50}}) {
        fake_now = call_start.start_time + c.elapsed;
        call_watch();
        EXPECT_EQ(od_control.user_timelimit, c.left) << c.elapsed;
    }
}

TEST_F(Watch, WarnsOnceAtThreeTwoAndOneMinutesLeft)
{
    od_control.user_timelimit = 4;
    call_watch();
    EXPECT_EQ(flushed(), "");
    for (int minute = 1; minute <= 3; minute++) {
        fake_now = call_start.start_time + minute * 60;
        call_watch();
        call_watch();
    }
    std::string text = flushed();
    for (const char *warning : {"Only 3 minutes left", "Only 2 minutes left", "Only 1 minute left"}) {
        size_t at = text.find(warning);
        ASSERT_NE(at, std::string::npos) << warning << "\n" << text;
        EXPECT_EQ(text.find(warning, at + 1), std::string::npos) << warning << " twice";
    }
}

TEST_F(Watch, NoMinutesLeftAtStartEndsTheCallAtTheFirstCheck)
{
    od_control.user_timelimit = 0;
    EXPECT_EXIT({ child_start(); call_watch(); }, ::testing::ExitedWithCode(3),
                "Sorry, you have used up of your time for this session\\.");
    EXPECT_EQ(last_log_line().substr(12), "User's time limit expired, exiting door");
}

/* ==== Inactivity ==== */

TEST_F(Watch, InactivityWarnsTenSecondsBeforeAndAKeyStartsItAgain)
{
    fake_now += 189;
    call_watch();
    EXPECT_EQ(flushed(), "");
    fake_now += 1;
    call_watch();
    EXPECT_NE(flushed().find("Press a key"), std::string::npos) << sent;

    call_watch_key_seen();
    sent.clear();
    fake_now += 189;
    call_watch();
    EXPECT_EQ(flushed(), "");   // 189 seconds since the key: no warning yet

    fake_now += 11;
    EXPECT_EXIT({ child_start(); call_watch(); }, ::testing::ExitedWithCode(4),
                "Maximum user inactivity time has elapsed, please call again\\.");
    EXPECT_EQ(last_log_line().substr(12), "User keyboard inactivity time limit exceeded, exiting door");
}

// During a chat or the shell nobody waits for the caller's keys: the limit
// does not count, and afterwards it starts again from the end of the hold.
TEST_F(Watch, HeldInactivityDoesNotCountAndStartsAgainOnRelease)
{
    call_watch_hold_inactivity(true);
    fake_now += 1000;
    call_watch();
    EXPECT_EQ(flushed(), "");
    call_watch_hold_inactivity(false);
    fake_now += 189;
    call_watch();
    EXPECT_EQ(flushed(), "");
    fake_now += 11;
    EXPECT_EXIT({ child_start(); call_watch(); }, ::testing::ExitedWithCode(4), "Maximum user inactivity");
}

TEST_F(Watch, KeyFromEitherSideCountsAsActivity)
{
    for (bool remote : {false, true}) {
        call_watch_start();
        fake_now += 199;
        input_feed_for_test(remote, "x", 1);
        fake_now += 199;
        call_watch();   // 199 seconds since the key: still on
        tODInputEvent event;
        ASSERT_TRUE(input_queue_pop(&event));
        EXPECT_EQ(event.chKeyPress, 'x');
    }
}

/* ==== Sysop keys ==== */

tODInputEvent extended(uint8_t code, bool remote)
{
    tODInputEvent event;
    event.EventType = EVENT_EXTENDED_KEY;
    event.bFromRemote = remote;
    event.chKeyPress = static_cast<char>(code);
    return event;
}

struct SysopKeyCase {
    const char *name;
    uint8_t scan_code;
    int errorlevel;
    const char *log_line;
    const char *security_written;
};

TEST_F(Watch, SysopKeysEndTheCall)
{
    const SysopKeyCase cases[] = {
        {"Alt+H", 0x23, 2, "System operator terminating call, exiting door", "100"},
        {"Alt+L", 0x26, 2, "System operator terminating call, exiting door", "0"},
        {"Alt+D", 0x20, 5, "System operator returning user to BBS, exiting door", "100"},
    };
    for (const SysopKeyCase &c : cases) {
        // Each end is a call of its own: the last one replaced DOOR.SYS, and
        // a write-back goes only into the file its call read.  Named as -D
        // names it, the file is taken whatever the test's clock says.
        strcpy(od_control.info_path, "DOOR.SYS");
        settle_local_door_sys_call();
        EXPECT_EXIT({ child_start(); input_queue_push(extended(c.scan_code, false)); },
                    ::testing::ExitedWithCode(c.errorlevel), "")
            << c.name;
        EXPECT_EQ(last_log_line().substr(12), c.log_line) << c.name;
        std::vector<std::string> lines;
        std::string bytes = read_file("DOOR.SYS");
        for (size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(bytes.substr(at, end - at));
        ASSERT_EQ(lines.size(), 31u) << c.name;
        EXPECT_EQ(lines[14], c.security_written) << c.name;
        unlink("T.LOG");
    }
}

TEST_F(Watch, WildcatNumberKeysEndTheCallWithTheirErrorlevelLine)
{
    od_control.od_mps = ODMPSEnable;
    ASSERT_TRUE(kit_config_keyword("PERSONALITY", "Wildcat"));
    EXPECT_EXIT({ child_start(); input_queue_push(extended(0x7A, false)); },   // Alt+3
                ::testing::ExitedWithCode(2), "");
    EXPECT_EQ(last_log_line().substr(12), "Exiting door with errorlevel 2");
}

TEST_F(Watch, SameKeysFromTheCallerReachTheDoor)
{
    // Hang-up, lock-out, drop to board, Alt+1, chat, shell, keyboard off.
    for (uint8_t code : {uint8_t{0x23}, uint8_t{0x26}, uint8_t{0x20}, uint8_t{0x78}, uint8_t{0x2E}, uint8_t{0x24},
                         uint8_t{0x25}, OD_KEY_UP, OD_KEY_DOWN}) {
        ASSERT_TRUE(input_queue_push(extended(code, true)));
        tODInputEvent event;
        ASSERT_TRUE(input_queue_pop(&event)) << int(code);
        EXPECT_EQ(static_cast<uint8_t>(event.chKeyPress), code);
    }
    EXPECT_EQ(od_control.user_security, 100);
    EXPECT_EQ(od_control.user_timelimit, 60);
    EXPECT_FALSE(sysop_keyboard_off());
}

TEST_F(Watch, TimeAdjustKeysUntilTheProgramSwitchesThemOff)
{
    tODInputEvent event;
    input_queue_push(extended(OD_KEY_UP, false));
    input_queue_push(extended(OD_KEY_UP, false));
    input_queue_push(extended(OD_KEY_DOWN, false));
    EXPECT_FALSE(input_queue_pop(&event));
    EXPECT_EQ(od_control.user_timelimit, 61);

    od_control.key_moretime = 0;
    od_control.key_lesstime = 0;
    input_queue_push(extended(OD_KEY_UP, false));
    input_queue_push(extended(OD_KEY_DOWN, false));
    ASSERT_TRUE(input_queue_pop(&event));
    EXPECT_EQ(static_cast<uint8_t>(event.chKeyPress), OD_KEY_UP);
    ASSERT_TRUE(input_queue_pop(&event));
    EXPECT_EQ(static_cast<uint8_t>(event.chKeyPress), OD_KEY_DOWN);
    EXPECT_EQ(od_control.user_timelimit, 61);
}

TEST_F(Watch, TakingTheLastMinuteEndsTheCall)
{
    od_control.user_timelimit = 1;
    input_queue_push(extended(OD_KEY_DOWN, false));
    EXPECT_EXIT({ child_start(); call_watch(); }, ::testing::ExitedWithCode(3), "used up of your time");
}

}  // namespace
