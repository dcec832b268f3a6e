// Telnet on the caller's socket: commands taken out of the caller's bytes
// (also when a read splits them), IAC IAC as one 0xFF, the Enter of CR LF
// and CR NUL, 0xFF doubled on the way out, and a closed connection as a
// lost carrier.
#include "kit/line/line.h"
#include "kit/line/telnet.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

std::string receive(const std::vector<std::string> &chunks)
{
    telnet_reset();
    std::string data;
    for (std::string chunk : chunks) {
        size_t n = telnet_receive(reinterpret_cast<unsigned char *>(chunk.data()), chunk.size());
        data.append(chunk.data(), n);
    }
    return data;
}

TEST(TelnetReceive, CommandsNeverReachTheKeys)
{
    using std::string;
    struct Case {
        const char *what;
        std::vector<string> chunks;
        string data;
    } cases[] = {
        {"plain bytes", {"abc"}, "abc"},
        {"WILL, WONT, DO, DONT with their option",
         {"a\xff\xfb\x18" "b\xff\xfc\x01" "c\xff\xfd\x03" "d\xff\xfe\x1f" "e"}, "abcde"},
        {"a command split over reads", {"a\xff", "\xfd", "\x1f" "b"}, "ab"},
        {"IAC IAC is one data byte", {"\xff\xff" "A"}, "\xff" "A"},
        {"IAC IAC split", {"\xff", "\xff"}, "\xff"},
        {"subnegotiation dropped up to IAC SE",
         {string("x\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0y", 11)}, "xy"},
        {"IAC IAC inside a subnegotiation does not end it",
         {"\xff\xfa\x18\xff\xff\x01\xff", "\xf0z"}, "z"},
        {"two-byte commands (NOP, AYT, GA)", {"\xff\xf1" "a\xff\xf6" "b\xff\xf9"}, "ab"},
        {"CR LF is one Enter", {"1\r\n2"}, "1\r2"},
        {"CR NUL is one Enter", {string("1\r\0" "2", 4)}, "1\r2"},
        {"CR LF split over reads", {"\r", "\n"}, "\r"},
        {"CR alone stays", {"\ra"}, "\ra"},
        {"two Enters", {"\r\n\r\n"}, "\r\r"},
        {"a LF on its own stays", {"\n"}, "\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(receive(c.chunks), c.data) << c.what;
}

TEST(TelnetSend, ByteFFIsDoubled)
{
    const std::string data = "a\xff" "b\xff\xff";
    std::string out(telnet_escaped_length((const unsigned char *)data.data(), data.size()), '?');
    telnet_escape((const unsigned char *)data.data(), data.size(), (unsigned char *)out.data());
    EXPECT_EQ(out, "a\xff\xff" "b\xff\xff\xff\xff");
}

std::string read_some(int fd, size_t want)
{
    std::string got;
    char buf[256];
    while (got.size() < want) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, (size_t)n);
    }
    return got;
}

// The socket the board hands over, as the line: both directions, and the
// caller closing the connection.
TEST(TelnetLine, HandedSocketSpeaksTelnet)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    line_use_descriptor(sv[0], true);
    ASSERT_TRUE(line_open(0, 38400));
    EXPECT_TRUE(line_is_telnet());
    line_write("x\xff", 2);
    EXPECT_EQ(read_some(sv[1], 3), "x\xff\xff");

    ASSERT_EQ(write(sv[1], "\xff\xfd\x01k\r\n", 6), 6);
    char buf[16];
    struct pollfd p = {line_input_fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    const int n = line_read(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? (size_t)n : 0), "k\r");

    close(sv[1]);   // the caller is gone: no SIGPIPE, a lost carrier
    line_write("late", 4);
    EXPECT_FALSE(line_carrier());
    line_close();
    EXPECT_FALSE(line_is_open());
}

}  // namespace
