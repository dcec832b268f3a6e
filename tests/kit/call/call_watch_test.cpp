// The watch over the call and the loop that acts on it: minutes counted down
// by the monotonic clock with their warnings, the inactivity limit, and the
// sysop's local keys, each forced end with its errorlevel, text and closing
// log line.  The watch only notes an end; the end runs when the program next
// waits (here od_get_input without waiting), never in the key's decoding or
// in an output call, which does nothing once an end is due.  The ends run in
// child processes (they end the process); both clocks are the test's.
#include "tests/kit/board/dropfile_test_fixture.h"
#include "tests/kit/call/pty_call.h"
#include "kit/board/keywords.h"

#include "kit/call/call_loop.h"
#include "kit/call/call_watch.h"
#include "kit/board/logfile.h"
#include "kit/line/clock.h"
#include "kit/line/line.h"
#include "kit/screen/encode.h"
#include "kit/screen/key_queue.h"
#include "kit/screen/keys.h"
#include "kit/screen/output.h"
#include "tests/support/board_fixture.h"

#include <cstdint>

namespace {

constexpr long long START_MS = 5000000;
long long fake_ms;
long long fake_monotonic() { return fake_ms; }
time_t fake_wall() { return 2000000000; }
void advance_seconds(long long seconds) { fake_ms += seconds * 1000; }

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

// One look of the program's loop: a wait without waiting, as a program
// that scans between keys makes it.
bool look(tODInputEvent *event = nullptr)
{
    tODInputEvent scrap;
    return od_get_input(event ? event : &scrap, 0, GETIN_RAWCTRL);
}

class Watch : public DropDir {
protected:
    void SetUp() override
    {
        DropDir::SetUp();
        settle_local_door_sys_call();

        fake_ms = START_MS;
        clock_set_for_test(fake_monotonic, fake_wall);
        call_start.start_ms = fake_ms;
        sent.clear();
        sent_to_stderr = false;
        // Bytes an earlier test left in the encoder are not this test's.
        encode_set_sink(nullptr);
        encode_flush();
        encode_set_sink(capture);
        encode_start(ENCODE_ANSI);
        input_queue_clear();
        call_loop_set_hooks();
        call_loop_start(false);
    }
    void TearDown() override
    {
        od_flush_output();   // what this test left unsent goes to its own capture
        call_loop_unhook_for_test();
        log_reset();
        encode_set_sink(nullptr);
        encode_flush();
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
        long long elapsed;
        int left;
    };
    od_control.od_inactivity = 0;   // no inactivity limit in the way
    call_loop_start(false);
    for (Case c : {Case{0, 60}, Case{59, 60}, Case{60, 59}, Case{185, 57}, Case{185, 57}, Case{600, 50}}) {
        fake_ms = START_MS + c.elapsed * 1000;
        look();
        EXPECT_EQ(call_watch_minutes_left(fake_ms), c.left) << c.elapsed;
    }
}

TEST_F(Watch, WarnsOnceAtThreeTwoAndOneMinutesLeft)
{
    od_control.user_timelimit = 4;
    call_loop_start(false);
    look();
    EXPECT_EQ(flushed(), "");
    for (int minute = 1; minute <= 3; minute++) {
        fake_ms = START_MS + minute * 60 * 1000;
        look();
        look();
    }
    std::string text = flushed();
    for (const char *warning : {"Only 3 minutes left", "Only 2 minutes left", "Only 1 minute left"}) {
        size_t at = text.find(warning);
        ASSERT_NE(at, std::string::npos) << warning << "\n" << text;
        EXPECT_EQ(text.find(warning, at + 1), std::string::npos) << warning << " twice";
    }
}

// A call with no minutes left ends at its first look: the program's first
// output shows nothing, and its first wait ends the call with the text.
TEST_F(Watch, NoMinutesLeftAtStartEndsTheCallAtTheFirstCheck)
{
    od_control.user_timelimit = 0;
    call_loop_start(false);
    EXPECT_EXIT(
        {
            child_start();
            od_disp_str("DRAWN");
            fputs("output returned\n", stderr);
            look();
            exit(99);
        },
        ::testing::ExitedWithCode(3), "^output returned\n(.|\n)*Sorry, you have used up of your time for this session\\.");
    EXPECT_EQ(last_log_line().substr(12), "User's time limit expired, exiting door");
}

/* ==== Inactivity ==== */

TEST_F(Watch, InactivityWarnsTenSecondsBeforeAndAKeyStartsItAgain)
{
    advance_seconds(189);
    look();
    EXPECT_EQ(flushed(), "");
    advance_seconds(1);
    look();
    EXPECT_NE(flushed().find("Press a key"), std::string::npos) << sent;

    input_feed_for_test(true, "x", 1);   // a key from the caller
    ASSERT_TRUE(look());
    sent.clear();
    advance_seconds(189);
    look();
    EXPECT_EQ(flushed(), "");   // 189 seconds since the key: no warning yet

    advance_seconds(11);
    EXPECT_EXIT({ child_start(); look(); }, ::testing::ExitedWithCode(4),
                "Maximum user inactivity time has elapsed, please call again\\.");
    EXPECT_EQ(last_log_line().substr(12), "User keyboard inactivity time limit exceeded, exiting door");
}

// During a chat or the shell nobody waits for the caller's keys: the limit
// does not count, and afterwards it starts again from the end of the hold.
TEST_F(Watch, HeldInactivityDoesNotCountAndStartsAgainOnRelease)
{
    call_watch_hold_inactivity(true, fake_ms);
    advance_seconds(1000);
    look();
    EXPECT_EQ(flushed(), "");
    call_watch_hold_inactivity(false, fake_ms);
    advance_seconds(189);
    look();
    EXPECT_EQ(flushed(), "");
    advance_seconds(11);
    EXPECT_EXIT({ child_start(); look(); }, ::testing::ExitedWithCode(4), "Maximum user inactivity");
}

TEST_F(Watch, KeyFromEitherSideCountsAsActivity)
{
    for (bool remote : {false, true}) {
        call_loop_start(false);
        advance_seconds(199);
        input_feed_for_test(remote, "x", 1);
        advance_seconds(199);
        tODInputEvent event;
        ASSERT_TRUE(look(&event));   // 199 seconds since the key: still on
        EXPECT_EQ(event.chKeyPress, 'x');
        EXPECT_EQ(call_watch_due(), END_NONE);
    }
}

/* ==== Sysop keys ==== */

struct SysopKeyCase {
    const char *name;
    uint8_t scan_code;
    int errorlevel;
    const char *log_line;
    const char *security_written;
};

// The key only notes the end: output after it shows nothing, and the end
// runs at the program's next wait.
TEST_F(Watch, SysopKeysEndTheCallAtTheNextWait)
{
    const SysopKeyCase cases[] = {
        {"Alt+H", 0x23, 2, "System operator terminating call, exiting door", "100"},
        {"Alt+L", 0x26, 2, "System operator terminating call, exiting door", "0"},
        {"Alt+D", 0x20, 5, "System operator returning user to BBS, exiting door", "100"},
    };
    input_queue_push(extended_key(0x23, false));
    od_disp_str("AFTER THE KEY");
    EXPECT_EQ(flushed(), "");
    EXPECT_EQ(call_watch_due(), END_SYSOP_HANG_UP);
    call_loop_start(false);   // a fresh call for the cases

    for (const SysopKeyCase &c : cases) {
        // Each end is a call of its own: the last one replaced DOOR.SYS, and
        // a write-back goes only into the file its call read.  Named as -D
        // names it, the file is taken whatever the test's clock says.
        strcpy(od_control.info_path, "DOOR.SYS");
        settle_local_door_sys_call();
        EXPECT_EXIT(
            {
                child_start();
                input_queue_push(extended_key(c.scan_code, false));
                od_disp_str("AFTER THE KEY");
                fputs("key noted\n", stderr);
                look();
                exit(99);
            },
            ::testing::ExitedWithCode(c.errorlevel), "^key noted\n")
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

// A program that returns with an end due and not yet acted on (the key came
// during its last output): the exit handler ends the call as that end, with
// its errorlevel and closing line, not as a normal return.
TEST_F(Watch, EndDueWhenTheProgramReturnsEndsTheCallAsThatEnd)
{
    EXPECT_EXIT(
        {
            child_start();
            atexit([] { call_loop_at_exit(); });
            input_queue_push(extended_key(0x20, false));   // Alt+D
            exit(0);
        },
        ::testing::ExitedWithCode(5), "");
    EXPECT_EQ(last_log_line().substr(12), "System operator returning user to BBS, exiting door");
}

TEST_F(Watch, WildcatNumberKeysEndTheCallWithTheirErrorlevelLine)
{
    od_control.od_mps = ODMPSEnable;
    ASSERT_TRUE(kit_config_keyword("PERSONALITY", "Wildcat"));
    call_loop_start(false);
    EXPECT_EXIT({ child_start(); input_queue_push(extended_key(0x7A, false)); look(); },   // Alt+3
                ::testing::ExitedWithCode(2), "");
    EXPECT_EQ(last_log_line().substr(12), "Exiting door with errorlevel 2");
}

TEST_F(Watch, SameKeysFromTheCallerReachTheDoor)
{
    // Hang-up, lock-out, drop to board, Alt+1, chat, shell, keyboard off.
    for (uint8_t code : {uint8_t{0x23}, uint8_t{0x26}, uint8_t{0x20}, uint8_t{0x78}, uint8_t{0x2E}, uint8_t{0x24},
                         uint8_t{0x25}, OD_KEY_UP, OD_KEY_DOWN}) {
        ASSERT_TRUE(input_queue_push(extended_key(code, true)));
        tODInputEvent event;
        ASSERT_TRUE(input_queue_pop(&event)) << int(code);
        EXPECT_EQ(static_cast<uint8_t>(event.chKeyPress), code);
    }
    EXPECT_EQ(od_control.user_security, 100);
    EXPECT_EQ(call_watch_minutes_left(fake_ms), 60);
    EXPECT_EQ(call_watch_due(), END_NONE);
    // The caller's Alt+K left the local keyboard on.
    input_feed_for_test(false, "k", 1);
    tODInputEvent event;
    ASSERT_TRUE(input_queue_pop(&event));
    EXPECT_EQ(event.chKeyPress, 'k');
}

TEST_F(Watch, TimeAdjustKeysUntilTheProgramSwitchesThemOff)
{
    tODInputEvent event;
    input_queue_push(extended_key(OD_KEY_UP, false));
    input_queue_push(extended_key(OD_KEY_UP, false));
    input_queue_push(extended_key(OD_KEY_DOWN, false));
    EXPECT_FALSE(input_queue_pop(&event));
    EXPECT_EQ(call_watch_minutes_left(fake_ms), 61);

    od_control.key_moretime = 0;
    od_control.key_lesstime = 0;
    input_queue_push(extended_key(OD_KEY_UP, false));
    input_queue_push(extended_key(OD_KEY_DOWN, false));
    ASSERT_TRUE(input_queue_pop(&event));
    EXPECT_EQ(static_cast<uint8_t>(event.chKeyPress), OD_KEY_UP);
    ASSERT_TRUE(input_queue_pop(&event));
    EXPECT_EQ(static_cast<uint8_t>(event.chKeyPress), OD_KEY_DOWN);
    EXPECT_EQ(call_watch_minutes_left(fake_ms), 61);
}

TEST_F(Watch, TakingTheLastMinuteEndsTheCall)
{
    od_control.user_timelimit = 1;
    call_loop_start(false);
    input_queue_push(extended_key(OD_KEY_DOWN, false));
    EXPECT_EXIT({ child_start(); look(); }, ::testing::ExitedWithCode(3), "used up of your time");
}

}  // namespace
