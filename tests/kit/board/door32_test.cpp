// DOOR32.SYS: the call values it gives, the three comm types and the line
// each hands over, a descriptor of no use, its place in the search, and no
// write-back.
#include "tests/kit/board/dropfile_test_fixture.h"
#include "tests/support/board_fixture.h"
#include "tests/support/board_socket.h"

#include "kit/line/line.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>

namespace {

class Door32Read : public DropDir {
protected:
    void TearDown() override
    {
        line_close();
        line_use_descriptor(-1, false);
        unsetenv("DOOR_SERIAL");
        DropDir::TearDown();
    }
    void write_door32(int type, long long handle, const std::string &name = "JOHN SMITH", int emulation = 1)
    {
        write("door32.sys", door32_text(type, handle, name, 77, 45, emulation, 3));
    }
};

TEST_F(Door32Read, CallValues)
{
    write_door32(0, 0);
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(od_control.od_info_type, DROPFILE_DOOR32);
    EXPECT_STREQ(od_control.user_name, "John Smith");
    EXPECT_STREQ(od_control.user_handle, "John Smith");
    EXPECT_EQ(od_control.user_security, 77);
    EXPECT_EQ(od_control.user_timelimit, 45);
    EXPECT_EQ(od_control.od_node, 3);
    EXPECT_EQ(od_control.baud, 0u) << "type 0 is a local call";
    EXPECT_EQ(std::string(call_start.path), "./door32.sys");
}

TEST_F(Door32Read, Emulation)
{
    struct Case {
        int emulation;
        bool ansi, avatar;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {3, true, false}, {4, true, false}};
    for (const Case &c : cases) {
        reset_call_values();
        write_door32(0, 0, "X", c.emulation);
        ASSERT_TRUE(dropfile_choose_source());
        EXPECT_EQ(od_control.user_ansi, c.ansi) << c.emulation;
        EXPECT_EQ(od_control.user_avatar, c.avatar) << c.emulation;
    }
}

TEST_F(Door32Read, TelnetSocketBecomesTheLine)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    write_door32(2, sv[0]);
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_NE(od_control.baud, 0u);
    ASSERT_TRUE(line_open(od_control.port, od_control.baud));
    EXPECT_TRUE(line_is_telnet());
    EXPECT_EQ(line_input_fd(), sv[0]);
    line_close();
    close(sv[1]);
}

TEST_F(Door32Read, SerialTypeTakesAnOpenTerminalElseAPortNumber)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    write_door32(1, slave);
    ASSERT_TRUE(dropfile_choose_source());
    ASSERT_TRUE(line_open(od_control.port, od_control.baud));
    EXPECT_EQ(line_input_fd(), slave);
    EXPECT_FALSE(line_is_telnet());
    line_close();
    close(master);

    reset_call_values();
    write_door32(1, 250);   // no such descriptor: COM250
    ASSERT_TRUE(dropfile_choose_source());
    EXPECT_EQ(od_control.port, 249);
}

// A socket descriptor that is not open, or not a socket, without a line
// to fall back on: start-up fails and says which descriptor.
TEST_F(Door32Read, UnusableSocketWithoutFallbackFailsNamingIt)
{
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    for (int handle : {-1, pipe_fds[0]}) {
        reset_call_values();
        write_door32(2, handle);
        const std::string named = "descriptor " + std::to_string(handle) + " is not an open socket";
        EXPECT_EXIT(
            {
                dup2(2, 1);   // the report goes to standard output
                dropfile_choose_source();
            },
            ::testing::ExitedWithCode(od_control.od_errorlevel[1]), named);
    }
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

// A serial handle that is neither an open terminal nor a COM port number
// (counted from 1) names no line: without DOOR_SERIAL start-up fails
// naming it, with DOOR_SERIAL that line is used.
TEST_F(Door32Read, SerialHandleOfNoLineFailsNamingItOrFallsBack)
{
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    for (long long handle : {-1LL, 0LL, 4294967297LL}) {
        SCOPED_TRACE(handle);
        reset_call_values();
        write_door32(1, handle);
        const std::string named =
            "serial handle " + std::to_string(handle) + " is neither an open terminal nor a COM port number";
        EXPECT_EXIT(
            {
                dup2(pipe_fds[0], 0);   // descriptor 0 open, but no terminal
                dup2(2, 1);             // the report goes to standard output
                dropfile_choose_source();
            },
            ::testing::ExitedWithCode(od_control.od_errorlevel[1]), named);
    }
    close(pipe_fds[0]);
    close(pipe_fds[1]);

    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    char path[128];
    ASSERT_EQ(ttyname_r(slave, path, sizeof path), 0);
    setenv("DOOR_SERIAL", path, 1);
    reset_call_values();
    write_door32(1, -1);
    ASSERT_TRUE(dropfile_choose_source());
    ASSERT_TRUE(line_open(od_control.port, od_control.baud));
    EXPECT_TRUE(isatty(line_input_fd()));
    EXPECT_NE(line_input_fd(), slave) << "the DOOR_SERIAL device is opened by its name";
    line_close();
    close(slave);
    close(master);
}

TEST_F(Door32Read, TooShortCountsAsNone)
{
    std::string text = door32_text(0, 0, "X");
    write("DOOR32.SYS", text.substr(0, text.rfind("\r\n", text.size() - 3) + 2));   // ten lines
    EXPECT_FALSE(dropfile_choose_source());
}

// Written within 10 seconds of DOOR.SYS, DOOR32.SYS gives the line alone
// (here comm type 0: a local call, though DOOR.SYS names COM1) and DOOR.SYS
// is the drop file; more than 10 seconds newer, DOOR32.SYS is the drop
// file; more than 10 seconds older, it is a former call's and is not used.
TEST_F(Door32Read, PlaceInTheSearch)
{
    std::vector<std::string> door_sys = numbered_lines(31);
    door_sys[0] = "COM1:";
    door_sys[1] = "19200";
    struct Case {
        int door_sys_offset;   // seconds after DOOR32.SYS
        uint8_t kind;
        uint32_t baud;
    } cases[] = {
        {0, DROPFILE_DOOR_SYS, 0},    {-10, DROPFILE_DOOR_SYS, 0}, {10, DROPFILE_DOOR_SYS, 0},
        {-11, DROPFILE_DOOR32, 0},    {11, DROPFILE_DOOR_SYS, 19200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.door_sys_offset);
        reset_call_values();
        write_door32(0, 0);
        write_lines("DOOR.SYS", door_sys);
        set_time("door32.sys", 20);
        set_time("DOOR.SYS", 20 + c.door_sys_offset);
        ASSERT_TRUE(dropfile_choose_source());
        EXPECT_EQ(od_control.od_info_type, c.kind);
        EXPECT_EQ(od_control.baud, c.baud);
    }
}

TEST_F(Door32Read, NothingWrittenBack)
{
    write_door32(0, 0);
    const std::string before = door32_text(0, 0, "JOHN SMITH", 77, 45, 1, 3);
    ASSERT_TRUE(dropfile_choose_source());
    od_control.user_security = 10;
    dropfile_write_back(0);
    EXPECT_EQ(read_file("door32.sys"), before);
}

}  // namespace
