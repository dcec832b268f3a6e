// The door started the ways Linux boards start a native door: through
// DOOR32.SYS with the caller's telnet socket (a real telnet client on the
// other end), with an inherited terminal, as a local call, with the
// socket unusable and DOOR_SERIAL to fall back on; on a TCP line it
// connects itself; and a caller who stops reading still meets the
// inactivity limit.
#include "tests/support/board_fixture.h"
#include "tests/support/board_socket.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string DOWN = "\x1b[B";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string BANNER =
    " ==== Tessvoln(2)  Quorvane  ==== ( v 1.1  版 ) ==== Tessvoln(2)  Quorvane  ==== ";

constexpr uint8_t attr(int fg, int bg) { return (uint8_t)(fg + 16 * bg); }

// Screen row of the selection bar, 0 when none, -1 when more than one.
int bar_row(const TermModel &s)
{
    int found = 0;
    for (int r = 3; r <= 20; r++) {
        if (s.cell(r, 5).attr == attr(14, 0)) {
            if (found) return -1;
            found = r;
        }
    }
    return found;
}

uint16_t level_of(const TempDir &dir, size_t index)
{
    std::string r = read_user_record(dir.file("USERS.BBS"), index);
    return (uint16_t)((uint8_t)r.at(450) | (uint8_t)r.at(451) << 8);
}

// The path of a program on PATH, or empty.
std::string find_program(const std::string &name)
{
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return {};
}

void write_text(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class Door32 : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(write_board(dir.path(), three_user_board())); }
    TempDir dir;
};

// A real telnet client connects to the board, which negotiates as boards do
// (echo, suppress go-ahead, binary, window size, terminal type) and hands
// the socket over at once, so the client's answers reach the door.
TEST_F(Door32, TelnetCallerThroughTheBoardsSocket)
{
    const std::string telnet = find_program("telnet");
    if (telnet.empty()) GTEST_SKIP() << "telnet (inetutils-telnet) is not installed";
    int port = 0;
    const int listener = listen_on_loopback(&port);
    ASSERT_GE(listener, 0);

    DoorRun client;
    client.set_program(telnet);
    ASSERT_TRUE(client.start(dir.path(), {"-8", "-E", "127.0.0.1", std::to_string(port)}, DoorSide::Local));
    const int sock = accept_within(listener, 5000);
    close(listener);
    ASSERT_GE(sock, 0) << client.screen().dump();
    const unsigned char negotiation[] = {255, 251, 1,  255, 251, 3, 255, 251, 0,
                                         255, 253, 0, 255, 253, 31, 255, 253, 24};
    ASSERT_EQ(write(sock, negotiation, sizeof negotiation), (ssize_t)sizeof negotiation);
    write_text(dir.file("door32.sys"), door32_text(2, sock, "Sysop"));

    DoorRun door;
    ASSERT_TRUE(door.start(dir.path(), {}, DoorSide::Board));
    close(sock);   // the door has its own copy now

    ASSERT_TRUE(client.wait_for_text(MENU, 10000)) << client.screen().dump() << door.errors();
    client.settle(400);
    const TermModel &s = client.screen();
    EXPECT_EQ(s.text(1, 1, 80), BANNER.substr(0, 80)) << s.dump();
    EXPECT_EQ(s.text(3, 60, 72), "执法者：Sysop");
    EXPECT_EQ(bar_row(s), 3) << "the client's negotiation moved nothing";
    EXPECT_EQ(s.text(22, 1, 80), std::string(80, ' ')) << s.dump();

    client.send(DOWN);
    client.settle(300);
    EXPECT_EQ(bar_row(s), 4);
    client.send("\r");
    ASSERT_TRUE(client.wait_until([&] { return s.text(10, 60, 70) == "用户名:张伟"; })) << s.dump();
    client.send("30\r");
    ASSERT_TRUE(client.wait_until([&] { return s.row_contains(22, "留言:"); })) << s.dump();
    client.send("x\r");
    ASSERT_TRUE(client.wait_until([&] { return s.row_contains(22, "===> OK, 通知信号为1"); })) << s.dump();
    client.settle(300);
    EXPECT_EQ(level_of(dir, 1), 30);

    kill(client.pid(), SIGKILL);   // the caller closes the client
    EXPECT_EQ(door.wait_exit(10000), 1) << door.errors();
    EXPECT_NE(read_file(dir.file("ZEVOZIVU.LOG")).find("Carrier lost, exiting door"), std::string::npos);
    EXPECT_EQ(read_file(dir.file("door32.sys")), door32_text(2, sock, "Sysop")) << "nothing written back";
}

// Comm type 1: the terminal the board left open is the line.
TEST_F(Door32, SerialLineIsTheInheritedTerminal)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios t;
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    write_text(dir.file("DOOR32.SYS"), door32_text(1, slave, "Sysop"));
    DoorRun door;
    ASSERT_TRUE(door.start(dir.path(), {}, DoorSide::Board));
    close(slave);
    door.attach_line(master);
    ASSERT_TRUE(door.wait_for_text(MENU, 10000)) << door.screen().dump() << door.errors();
    door.settle(200);
    door.send(DOWN);
    door.settle(300);
    EXPECT_EQ(bar_row(door.screen()), 4);
    door.send("\x1b");
    EXPECT_EQ(door.wait_exit(), 0) << door.errors();
}

// Comm type 0: a local call with the file's name, on the local console.
TEST_F(Door32, LocalCallTakesTheFilesValues)
{
    const std::string text = door32_text(0, 0, "WANG FANG");
    write_text(dir.file("door32.sys"), text);
    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), {}, DoorSide::Local));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump() << run.errors();
    EXPECT_EQ(run.screen().text(3, 60, 76), "执法者：Wang Fang");
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(read_file(dir.file("door32.sys")), text);
}

// A board that bridges the door itself writes -1: the DOOR_SERIAL line is
// used instead, and the log says so.
TEST_F(Door32, UnusableSocketFallsBackToTheDoorSerialLine)
{
    write_text(dir.file("door32.sys"), door32_text(2, -1, "Sysop"));
    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), {}, DoorSide::Caller));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump() << run.errors();
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_NE(read_file(dir.file("ZEVOZIVU.LOG"))
                  .find("DOOR32.SYS socket descriptor -1 is not an open socket; using the DOOR_SERIAL line"),
              std::string::npos)
        << read_file(dir.file("ZEVOZIVU.LOG"));
}

// Comm type 1 with a handle that is neither an open terminal nor a COM
// port number (standard input is /dev/null here, so 0 is no terminal):
// start-up is refused with a message naming the handle, and no serial
// line is opened in its place.
TEST_F(Door32, SerialHandleOfNoLineIsRefusedNamingIt)
{
    for (long long handle : {-1LL, 0LL, 4294967297LL}) {
        SCOPED_TRACE(handle);
        write_text(dir.file("DOOR32.SYS"), door32_text(1, handle, "Sysop"));
        DoorRun run;
        run.set_stdout_file(dir.file("stdout.txt"));
        ASSERT_TRUE(run.start(dir.path(), {}, DoorSide::Board));
        EXPECT_EQ(run.wait_exit(10000), 0) << run.errors();
        const std::string report = read_file(dir.file("stdout.txt"));
        EXPECT_NE(report.find("DOOR32.SYS serial handle " + std::to_string(handle) +
                              " is neither an open terminal nor a COM port number, and DOOR_SERIAL names no line."),
                  std::string::npos)
            << report;
        EXPECT_EQ(report.find("serial port"), std::string::npos) << report;
    }
}

// DOOR_SERIAL=tcp:HOST:%d with the port on the command line: the door
// connects to the board's port, and the connection is a raw line (a byte
// 255 is no telnet command there: the ESC behind IAC WILL stays the start
// of the Down key).
TEST_F(Door32, TcpLineToTheBoardsPort)
{
    int port = 0;
    const int listener = listen_on_loopback(&port);
    ASSERT_GE(listener, 0);
    DoorRun door;
    ASSERT_TRUE(door.start(dir.path(), {"-B", "38400", "-P", std::to_string(port), "-USERNAME", "Sysop"},
                           DoorSide::Board, {"DOOR_SERIAL=tcp:127.0.0.1:%d"}));
    const int connection = accept_within(listener, 5000);
    close(listener);
    ASSERT_GE(connection, 0) << door.errors();
    door.attach_line(connection);
    ASSERT_TRUE(door.wait_for_text(MENU, 10000)) << door.screen().dump() << door.errors();
    door.settle(200);
    door.send("\xff\xfb" + DOWN);
    door.settle(300);
    EXPECT_EQ(bar_row(door.screen()), 4);
    door.send("\x1b");
    EXPECT_EQ(door.wait_exit(), 0) << door.errors();
}

// A caller who stops reading: the door's output fills the connection and
// waits, and the inactivity limit still ends the call.
TEST_F(Door32, CallerWhoStopsReadingMeetsTheInactivityLimit)
{
    std::vector<BoardUser> users;
    for (int i = 0; i < 90; i++) users.push_back({"User " + std::to_string(i)});
    ASSERT_TRUE(write_board(dir.path(), users));
    std::ofstream(dir.file("door.cfg"), std::ios::app) << "InactivityTimeout 4\r\n";
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    int small = 4096;
    setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    write_text(dir.file("door32.sys"), door32_text(2, sv[0], "Sysop"));
    DoorRun door;
    ASSERT_TRUE(door.start(dir.path(), {}, DoorSide::Board));
    close(sv[0]);
    // Pages turned back and forth, and never a byte read.
    std::string keys;
    for (int i = 0; i < 40; i++) keys += i % 2 ? "\x1b[D" : "\x1b[C";
    ASSERT_EQ(write(sv[1], keys.data(), keys.size()), (ssize_t)keys.size());
    const long long started = monotonic_ms();
    EXPECT_EQ(door.wait_exit(20000), 4) << door.errors();
    EXPECT_LT(monotonic_ms() - started, 15000);
    EXPECT_NE(read_file(dir.file("ZEVOZIVU.LOG")).find("User keyboard inactivity time limit exceeded"),
              std::string::npos);
    close(sv[1]);
}

// A board that hands the socket in DOOR32.SYS and writes its own drop file
// for the same call: the socket is the line, and the operator's own new
// level goes back through the board's file (DOOR.SYS line 15, or the
// security word of EXITINFO.BBS), the only way it reaches the board.
TEST_F(Door32, BesideTheBoardsDropFileTheOwnLevelGoesBackThroughIt)
{
    struct Case {
        const char *pairing;
        void (*write_drop_file)(const TempDir &);
        uint16_t (*level_written_back)(const TempDir &);
    } cases[] = {
        {"DOOR.SYS",
         [](const TempDir &d) {
             std::string bytes;
             for (int i = 1; i <= 31; i++) {
                 const std::string line = i == 1    ? "COM1:"
                                          : i == 2  ? "38400"
                                          : i == 10 ? "SYSOP"
                                          : i == 15 ? "255"
                                          : i == 19 ? "60"
                                          : i == 20 ? "GR"
                                                    : std::to_string(i);
                 bytes += line + "\r\n";
             }
             write_text(d.file("DOOR.SYS"), bytes);
         },
         [](const TempDir &d) {
             std::vector<std::string> lines = read_crlf_lines(d.file("DOOR.SYS"));
             return (uint16_t)(lines.size() == 31 ? std::stoi(lines[14]) : 0);
         }},
        {"EXITINFO.BBS",
         [](const TempDir &d) {
             write_text(d.file("EXITINFO.BBS"), std::string(2363, '\0'));
             write_text(d.file("DORINFO1.DEF"), "Demo Board\r\nDICK\r\nDENNISON\r\nCOM1\r\n"
                                                "38400 BAUD,N,8,1\r\n0\r\nSYSOP\r\n\r\nHERE\r\n1\r\n255\r\n45\r\n");
         },
         [](const TempDir &d) {
             const std::string record = read_file(d.file("EXITINFO.BBS"));
             return (uint16_t)(record.size() == 2363 ? (uint8_t)record[691] | (uint8_t)record[692] << 8 : 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pairing);
        TempDir board;
        ASSERT_TRUE(write_board(board.path(), three_user_board()));
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        const std::string door32 = door32_text(2, sv[0], "Sysop");
        write_text(board.file("door32.sys"), door32);
        c.write_drop_file(board);

        DoorRun door;
        ASSERT_TRUE(door.start(board.path(), {}, DoorSide::Board));
        close(sv[0]);
        door.attach_line(sv[1]);
        ASSERT_TRUE(door.wait_for_text(MENU, 10000)) << door.screen().dump() << door.errors();
        door.settle(200);
        door.send("\r");   // Sysop: his own record
        door.settle(300);
        door.send("77\r");
        ASSERT_TRUE(door.wait_until([&] { return door.screen().row_contains(22, "-OK-"); }))
            << door.screen().dump();
        door.settle(300);
        door.send("\x1b");
        EXPECT_EQ(door.wait_exit(), 0) << door.errors();
        EXPECT_EQ(level_of(board, 0), 77);
        EXPECT_EQ(c.level_written_back(board), 77);
        EXPECT_EQ(read_file(board.file("door32.sys")), door32) << "nothing written back";
    }
}

}  // namespace
