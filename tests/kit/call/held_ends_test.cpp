// Forced ends held around steps that must not be cut apart: every kind of
// forced end (the sysop's keys, the time limit, a hang-up signal) that comes
// due while the program holds them waits for the release and then ends the
// call as it would have, with its errorlevel, closing log line and drop
// file; a lock-out's level 0 wins over a level the held steps set.  The
// ends run in child processes (they end the process).
#include "tests/kit/board/dropfile_test_fixture.h"
#include "tests/kit/call/pty_call.h"

#include "kit/call/call_loop.h"
#include "kit/call/call_watch.h"
#include "kit/board/logfile.h"
#include "kit/line/clock.h"
#include "kit/line/hangup_signal.h"
#include "kit/line/line.h"
#include "kit/screen/key_queue.h"
#include "kit/screen/keys.h"
#include "kit/screen/output.h"
#include "tests/support/board_fixture.h"

#include <csignal>

namespace {

// The monotonic clock, moved on by the test: the call's minutes run out at
// once when the offset passes them.
long long offset_ms;
long long real_monotonic_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}
long long moved_clock() { return real_monotonic_ms() + offset_ms; }

class HeldEnds : public DropDir {
protected:
    void SetUp() override
    {
        DropDir::SetUp();
        settle_local_door_sys_call();
        offset_ms = 0;
        clock_set_for_test(moved_clock, nullptr);
        call_start.start_ms = clock_now_ms();
        input_queue_clear();
        call_loop_set_hooks();
        call_loop_start(false);
    }
    void TearDown() override
    {
        call_loop_unhook_for_test();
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
        {"Alt+H", [] { input_queue_push(extended_key(0x23, false)); }, 2,
         "System operator terminating call, exiting door", "77"},
        {"Alt+L", [] { input_queue_push(extended_key(0x26, false)); }, 2,
         "System operator terminating call, exiting door", "0"},
        {"Alt+D", [] { input_queue_push(extended_key(0x20, false)); }, 5,
         "System operator returning user to BBS, exiting door", "77"},
        {"time used up", [] { offset_ms = 61 * 60 * 1000; }, 3,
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
                od_disp_str("held output");   // the watch runs inside the held steps' output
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
            input_queue_push(extended_key(0x23, false));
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
