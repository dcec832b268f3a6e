// The watch during output: a program that only writes still has its end of
// the call seen within 100 ms of the monotonic clock and the 64 output calls
// between two looks at the clock (the caller hanging up, the time running
// out), its output from then on is dropped, and the end runs at the
// program's next wait, not inside the output call.  Output reads the clock
// only every 64th call.  The caller is a real pty; the clock is the test's,
// moved 1 ms per output call (a real one takes about a microsecond).
#include "tests/kit/call/pty_call.h"

#include "kit/call/call_loop.h"
#include "kit/screen/encode.h"
#include "kit/screen/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr long long STEP_MS = 1;
constexpr int CALLS_PER_CLOCK_READING = 64;
constexpr long long SEEN_WITHIN_MS = 100 + CALLS_PER_CLOCK_READING * STEP_MS;
constexpr int STEPS = 400;
constexpr int TRIGGER_STEP = 20;

long long fake_ms;
int clock_readings;
long long fake_monotonic()
{
    clock_readings++;
    return fake_ms;
}

std::string sent;
void capture(const void *data, size_t length) { sent.append(static_cast<const char *>(data), length); }

int master = -1;

// A remote call on a pty with one minute left, its watch started.
void begin_call()
{
    master = pty_call_open_line(1);
    ASSERT_GE(master, 0);
    output_configure(ENCODE_ANSI, false);
    fake_ms = 1000000;
    clock_set_for_test(fake_monotonic, nullptr);
    call_start.start_ms = fake_ms;
    sent.clear();
    encode_set_sink(nullptr);
    encode_flush();
    encode_set_sink(capture);   // the caller's bytes are counted here, not on the line
    input_queue_clear();
    call_loop_set_hooks();
    call_loop_start(false);
}

void end_test_call()
{
    encode_set_sink(nullptr);
    pty_call_close(master);
    master = -1;
}

struct Case {
    const char *name;
    void (*trigger)(void);
    CallEnd end;
    int errorlevel;
};

TEST(OutputWatch, EndDuringOutputIsSeenWithinAPassAndRunsAtTheNextWait)
{
    const Case cases[] = {
        {"caller hangs up", [] { close(master); master = -1; }, END_CARRIER, 1},
        {"time runs out", [] { fake_ms += 60 * 1000; }, END_TIME, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        begin_call();
        long long triggered_ms = -1, seen_ms = -1;
        int written_before_seen = 0;
        int readings_before_trigger = 0;
        clock_readings = 0;
        for (int step = 0; step < STEPS; step++) {
            if (step == TRIGGER_STEP) {
                readings_before_trigger = clock_readings;
                c.trigger();
                triggered_ms = fake_ms;
            }
            od_disp_str("x");
            if (seen_ms < 0 && call_watch_due() != END_NONE) seen_ms = fake_ms;
            if (seen_ms < 0) written_before_seen++;
            fake_ms += STEP_MS;
        }
        ASSERT_GE(seen_ms, 0) << "the end was never seen during output";
        EXPECT_LE(seen_ms - triggered_ms, SEEN_WITHIN_MS);
        // The call's first output runs a pass (one reading); the next 19
        // calls read no clock.
        EXPECT_EQ(readings_before_trigger, 1);
        EXPECT_EQ(call_watch_due(), c.end);
        od_flush_output();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 'x'), written_before_seen) << "output after the end was sent";
        // The program's next wait ends the call with the end's errorlevel.
        EXPECT_EXIT(
            {
                tODInputEvent event;
                od_get_input(&event, 0, GETIN_NORMAL);
                exit(99);
            },
            ::testing::ExitedWithCode(c.errorlevel), "");
        end_test_call();
    }
}

}  // namespace
