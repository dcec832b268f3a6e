// Forced ends held around steps that must not be cut apart: every kind of
// forced end (the sysop's keys, the time limit, a hang-up signal) that comes
// due while the program holds them waits for the release and then ends the
// call as it would have, with its errorlevel, closing log line and drop
// file; a lock-out's level 0 wins over a level the held steps set.  The
// ends run in child processes (they end the process).
#include "tests/kit/board/dropfile_test_fixture.h"

#include "kit/call/call_watch.h"
#include "kit/call/end_call.h"
#include "kit/board/logfile.h"
#include "kit/line/hangup_signal.h"
#include "kit/call/kernel.h"
#include "kit/screen/keys.h"
#include "tests/support/board_fixture.h"

#include <csignal>

namespace {

tODInputEvent local_key(uint8_t code)
{
    tODInputEvent event;
    event.EventType = EVENT_EXTENDED_KEY;
    event.bFromRemote = false;
    event.chKeyPress = static_cast<char>(code);
    return event;
}

class HeldEnds : public DropDir {
protected:
    void SetUp() override
    {
        DropDir::SetUp();
        settle_local_door_sys_call();
        call_start.start_time = time(nullptr);
        input_queue_clear();
        call_watch_start();
    }
    void TearDown() override
    {
        call_watch_stop();
        log_reset();
        input_queue_clear();
        DropDir::TearDown();
    }
    std::string last_log_entry()
    {
        std::vector<std::string> lines = read_crlf_lines("T.LOG");
        return lines.empty() || lines.back().size() < 12 ? "" : lines.back().substr(12);
    }
};

struct HeldCase {
    const char *name;
    void (*trigger)(void);
    int errorlevel;
    const char *log_line;
    const char *security_written;
};

TEST_F(HeldEnds, EachEndWaitsForTheReleaseThenEndsTheCall)
{
    const HeldCase cases[] = {
        {"Alt+H", [] { input_queue_push(local_key(0x23)); }, 2,
         "System operator terminating call, exiting door", "77"},
        {"Alt+L", [] { input_queue_push(local_key(0x26)); }, 2,
         "System operator terminating call, exiting door", "0"},
        {"Alt+D", [] { input_queue_push(local_key(0x20)); }, 5,
         "System operator returning user to BBS, exiting door", "77"},
        {"time used up", [] { od_control.user_timelimit = 0; }, 3,
         "User's time limit expired, exiting door", "77"},
        {"SIGHUP", [] { hangup_signals_install(); raise(SIGHUP); }, 1, "Carrier lost, exiting door", "77"},
        {"SIGTERM", [] { hangup_signals_install(); raise(SIGTERM); }, 1, "Carrier lost, exiting door", "77"},
    };
    for (const HeldCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each end is a call of its own: the last one replaced DOOR.SYS, and
        // a write-back goes only into the file its call read.
        settle_local_door_sys_call();
        EXPECT_EXIT(
            {
                log_open();
                od_hold_forced_ends();
                c.trigger();
                od_kernel();   // the watch runs inside the held steps' output
                od_control.user_security = 77;   // what the held steps set
                fputs("held steps done\n", stderr);
                od_release_forced_ends();
                fputs("not reached\n", stderr);
                exit(99);
            },
            ::testing::ExitedWithCode(c.errorlevel), "held steps done\n$");
        EXPECT_EQ(last_log_entry(), c.log_line);
        std::vector<std::string> lines = read_crlf_lines("DOOR.SYS");
        ASSERT_EQ(lines.size(), 31u);
        EXPECT_EQ(lines[14], c.security_written);
        unlink("T.LOG");
    }
}

// Holds nest: the end waits for the outermost release.
TEST_F(HeldEnds, NestedHoldsEndAtTheOuterRelease)
{
    EXPECT_EXIT(
        {
            log_open();
            od_hold_forced_ends();
            od_hold_forced_ends();
            input_queue_push(local_key(0x23));
            od_release_forced_ends();
            fputs("inner released\n", stderr);
            od_release_forced_ends();
            exit(99);
        },
        ::testing::ExitedWithCode(2), "inner released\n$");
}

// Without a hold, and after a release with nothing due, the call goes on.
TEST_F(HeldEnds, ReleaseWithNothingDueGoesOn)
{
    od_hold_forced_ends();
    EXPECT_TRUE(od_forced_ends_held());
    od_release_forced_ends();
    EXPECT_FALSE(od_forced_ends_held());
    od_release_forced_ends();   // an unmatched release changes nothing
    EXPECT_FALSE(od_forced_ends_held());
    EXPECT_EQ(od_control.user_security, 100);
}

}  // namespace
