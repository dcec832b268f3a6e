// What the call's loop spends on a key from the caller, on a real pty with
// the test's clock: from one key to the next, with a frame of output calls
// between them as the door draws a page, the clock is read twice (when the
// key's look returns and when the next wait begins), and the frame goes out
// before the next key is taken; and a wait that may sleep takes no look
// before its sleep, so an escape sequence whose rest came while the program
// worked is still decoded whole, not left to expire as a lone ESC.
#include "tests/kit/call/pty_call.h"

#include "kit/call/call_loop.h"
#include "kit/screen/encode.h"
#include "kit/screen/keys.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <string>

namespace {

long long fake_ms;
int clock_readings;
long long fake_monotonic()
{
    clock_readings++;
    return fake_ms;
}

// A remote call on a pty, the caller's end at master.
class KeyWait : public ::testing::Test {
protected:
    int master = -1;

    void SetUp() override
    {
        master = pty_call_open_line(60);
        ASSERT_GE(master, 0);
        output_configure(ENCODE_ANSI, false);
        fake_ms = 1000000;
        clock_set_for_test(fake_monotonic, nullptr);
        call_start.start_ms = fake_ms;
        encode_set_sink(nullptr);
        input_queue_clear();
        keys_reset();
        call_loop_set_hooks();
        call_loop_start(false);
    }
    void TearDown() override
    {
        encode_flush();
        pty_call_close(master);
        keys_reset();
        input_queue_clear();
    }
    void type(const std::string &bytes) const
    {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    // The next key the program gets, waiting as the door's command loop does.
    static tODInputEvent next_key()
    {
        tODInputEvent event = {};
        EXPECT_TRUE(od_get_input(&event, OD_NO_TIMEOUT, GETIN_RAWCTRL));
        return event;
    }
    // What the caller has been sent, read until the line is quiet.
    std::string received() const
    {
        std::string out;
        char buffer[4096];
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, 50) > 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, (size_t)n);
        }
        return out;
    }
};

// A page's frame: 18 rows, each a cursor move, a colour and its text.
void draw_page(int page)
{
    for (int row = 3; row <= 20; row++) {
        od_set_cursor(row, 1);
        od_set_color(row % 2 ? 14 : 15, 1);
        od_printf("page %d row %d", page, row);
    }
}

TEST_F(KeyWait, TwoClockReadingsFromOneKeyToTheNext)
{
    type("\x1b[C");
    tODInputEvent key = next_key();
    EXPECT_EQ(key.EventType, EVENT_EXTENDED_KEY);
    for (int page = 2; page <= 4; page++) {
        SCOPED_TRACE("page " + std::to_string(page));
        clock_readings = 0;
        draw_page(page);
        type(page % 2 ? "\x1b[D" : "\x1b[C");
        key = next_key();
        EXPECT_EQ(key.EventType, EVENT_EXTENDED_KEY);
        EXPECT_EQ((uint8_t)key.chKeyPress, page % 2 ? OD_KEY_LEFT : OD_KEY_RIGHT);
        EXPECT_LE(clock_readings, 2);
        // The frame went out whole before the next key was taken, though
        // that key was waiting already.
        EXPECT_NE(received().find("page " + std::to_string(page) + " row 20"), std::string::npos);
    }
}

TEST_F(KeyWait, SequenceWhoseRestCameWhileTheProgramWorkedIsOneKey)
{
    struct Case {
        const char *name;
        const char *rest;   // what came while the program worked
        int16_t type;
        uint8_t code;
    };
    const Case cases[] = {
        {"the rest came", "[A", EVENT_EXTENDED_KEY, OD_KEY_UP},
        {"nothing came: a lone ESC", "", EVENT_CHARACTER, 27},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        type("x\x1b");
        tODInputEvent key = next_key();
        EXPECT_EQ(key.chKeyPress, 'x');
        // The program works longer than the latency; the caller's bytes
        // wait in the line meanwhile.
        fake_ms += KEY_LATENCY_MS + 5;
        type(c.rest);
        key = next_key();
        EXPECT_EQ(key.EventType, c.type);
        EXPECT_EQ((uint8_t)key.chKeyPress, c.code);
        EXPECT_TRUE(input_queue_empty());
        received();
    }
}

}  // namespace
