// The caller's line on a pty (as a serial device) and on standard
// input/output: device naming, raw mode, complete writes, reading keys
// through the decoder, purge, and carrier loss.
#include "kit/line/clock.h"
#include "kit/screen/keys.h"
#include "kit/line/line.h"
#include "kit/odkit.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads from fd until want bytes came or nothing comes for timeout_ms.
std::string read_some(int fd, size_t want, int timeout_ms = 2000)
{
    std::string got;
    char buf[4096];
    while (got.size() < want) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, (size_t)n);
    }
    return got;
}

void write_all(int fd, const std::string &s) { ASSERT_EQ(write(fd, s.data(), s.size()), (ssize_t)s.size()); }

// Waits until the line has bytes to read.
bool line_readable(int timeout_ms = 2000)
{
    struct pollfd p = {line_input_fd(), POLLIN, 0};
    return poll(&p, 1, timeout_ms) > 0;
}

class PtyLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[128];
        int slave = -1;
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        close(slave);   // the line opens its own
        path = name;
        setenv("DOOR_SERIAL", path.c_str(), 1);
        od_control.port = 0;
        od_control.baud = 38400;
        clock_set_for_test(nullptr, nullptr);
    }
    void TearDown() override
    {
        line_close();
        if (master >= 0) close(master);
        unsetenv("DOOR_SERIAL");
        od_clear_keybuffer();
    }
    int master = -1;
    std::string path;
};

TEST_F(PtyLine, RawModeRoundTrip)
{
    ASSERT_TRUE(line_open(od_control.port, od_control.baud));
    EXPECT_TRUE(line_is_open());
    EXPECT_FALSE(line_is_stdio());
    struct termios t;
    ASSERT_EQ(tcgetattr(line_input_fd(), &t), 0);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(cfgetospeed(&t), (speed_t)B38400);

    line_write("a\nb", 3);   // no newline translation on the way out
    EXPECT_EQ(read_some(master, 3), "a\nb");

    char buf[16];
    EXPECT_EQ(line_read(buf, sizeof buf), 0);   // nothing waiting: no block
    write_all(master, "x\r");
    ASSERT_TRUE(line_readable());
    ASSERT_EQ(line_read(buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf, 2), "x\r");      // nor on the way in
    EXPECT_TRUE(line_carrier());
}

TEST_F(PtyLine, LargeWriteArrivesWhole)
{
    ASSERT_TRUE(line_open(od_control.port, od_control.baud));
    std::string data(256 * 1024, '\0');
    for (size_t i = 0; i < data.size(); i++) data[i] = (char)('a' + i % 26);
    std::string received;
    std::thread reader([&] { received = read_some(master, data.size()); });
    line_write(data.data(), data.size());   // far more than the pty holds at once
    reader.join();
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);
}

TEST_F(PtyLine, KeysFromTheLineAreDecodedIncludingSplitSequences)
{
    ASSERT_TRUE(line_open(od_control.port, od_control.baud));
    tODInputEvent ev;
    write_all(master, "\x1b[A");
    ASSERT_TRUE(od_get_input(&ev, 2000, GETIN_RAWCTRL));
    EXPECT_EQ(ev.EventType, EVENT_EXTENDED_KEY);
    EXPECT_EQ((uint8_t)ev.chKeyPress, OD_KEY_UP);
    EXPECT_TRUE(ev.bFromRemote);

    write_all(master, "\x1b");
    EXPECT_FALSE(od_get_input(&ev, KEY_LATENCY_MS / 4, GETIN_RAWCTRL));   // still waiting for more
    write_all(master, "[B");
    ASSERT_TRUE(od_get_input(&ev, 2000, GETIN_RAWCTRL));
    EXPECT_EQ(ev.EventType, EVENT_EXTENDED_KEY);
    EXPECT_EQ((uint8_t)ev.chKeyPress, OD_KEY_DOWN);
}

TEST_F(PtyLine, ClearKeybufferPurgesWaitingBytes)
{
    ASSERT_TRUE(line_open(od_control.port, od_control.baud));
    write_all(master, "junk");
    ASSERT_TRUE(line_readable());
    od_clear_keybuffer();
    char buf[16];
    EXPECT_EQ(line_read(buf, sizeof buf), 0);
    write_all(master, "k");
    ASSERT_TRUE(line_readable());
    EXPECT_EQ(od_get_key(false), 'k');
}

TEST_F(PtyLine, HangUpOfTheOtherSideIsCarrierLoss)
{
    ASSERT_TRUE(line_open(od_control.port, od_control.baud));
    close(master);
    master = -1;
    char buf[16];
    EXPECT_FALSE(line_carrier());
    EXPECT_EQ(line_read(buf, sizeof buf), -1);
    line_write("late", 4);   // returns: nobody is there to take it
}

// Runs in a death test's child: the pty is made there, so that closing its
// master is the only hang-up (a forked parent would keep it open).
void wait_for_keys_on_a_line_that_hangs_up()
{
    char name[128];
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) _exit(98);
    close(slave);
    setenv("DOOR_SERIAL", name, 1);
    od_control.baud = 38400;
    if (!line_open(od_control.port, od_control.baud)) _exit(97);
    close(master);
    tODInputEvent ev;
    od_get_input(&ev, OD_NO_TIMEOUT, GETIN_NORMAL);   // ends the process
    _exit(99);
}

TEST(LineCarrier, CarrierLossEndsTheCallWithErrorlevel1)
{
    EXPECT_EXIT(wait_for_keys_on_a_line_that_hangs_up(), ::testing::ExitedWithCode(1), "");
}

TEST(LineDevice, DoorSerialNamesTheDevice)
{
    TempDir dir;
    char name[128];
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    struct Case {
        const char *label;
        std::string setting;
        int port;
        std::string link;   // name under dir made to point at the pty
        bool opens;
    } cases[] = {
        {"port number put in", dir.file("com%d"), 3, "com3", true},
        {"only the first %d replaced", dir.file("line%d-%d"), 7, "line7-%d", true},
        {"plain path", dir.file("modem"), 5, "modem", true},
        {"other % codes taken as they are", dir.file("%s%n%x%d"), 2, "%s%n%x2", true},
        {"missing device", dir.file("none%d"), 1, "", false},
        {"path too long", dir.file(std::string(400, 'x')), 0, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.link.empty()) {
            ASSERT_EQ(symlink(name, dir.file(c.link).c_str()), 0);
        }
        setenv("DOOR_SERIAL", c.setting.c_str(), 1);
        od_control.port = (int16_t)c.port;
        EXPECT_EQ(line_open(od_control.port, od_control.baud), c.opens);
        EXPECT_EQ(line_is_open(), c.opens);
        line_close();
    }
    unsetenv("DOOR_SERIAL");
    close(slave);
    close(master);
}

// Standard input and output replaced by one end of a socket pair, as a
// board that runs the door on a network connection does.
TEST(LineStdio, SocketAsStandardInputAndOutput)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const int saved_in = dup(0), saved_out = dup(1);
    dup2(sv[0], 0);
    dup2(sv[0], 1);
    close(sv[0]);
    setenv("DOOR_SERIAL", "stdio", 1);

    const bool opened = line_open(od_control.port, od_control.baud);
    const bool is_stdio = line_is_stdio();
    line_write("hi", 2);
    const std::string sent = read_some(sv[1], 2);
    write_all(sv[1], "k");
    char buf[8] = {};
    int got = 0;
    if (line_readable()) got = line_read(buf, sizeof buf);
    const bool carrier_before = line_carrier();
    line_hangup();   // a network line hangs up by closing the connection
    const std::string after_hangup = read_some(sv[1], 1, 500);
    line_close();

    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    close(sv[1]);
    unsetenv("DOOR_SERIAL");

    EXPECT_TRUE(opened);
    EXPECT_TRUE(is_stdio);
    EXPECT_EQ(sent, "hi");
    EXPECT_EQ(got, 1);
    EXPECT_EQ(buf[0], 'k');
    EXPECT_TRUE(carrier_before);
    EXPECT_EQ(after_hangup, "");   // end of stream, nothing more
}

TEST(LineStdio, EndOfStandardInputIsCarrierLoss)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const int saved_in = dup(0);
    dup2(sv[0], 0);
    close(sv[0]);
    setenv("DOOR_SERIAL", "stdio", 1);
    const bool opened = line_open(od_control.port, od_control.baud);
    close(sv[1]);   // the caller is gone
    char buf[8];
    const int n = line_read(buf, sizeof buf);
    const bool carrier = line_carrier();
    line_close();
    dup2(saved_in, 0);
    close(saved_in);
    unsetenv("DOOR_SERIAL");

    EXPECT_TRUE(opened);
    EXPECT_EQ(n, -1);
    EXPECT_FALSE(carrier);
}

}  // namespace
