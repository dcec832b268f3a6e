// No terminal a caller can reach is the sysop's console unless the sysop
// named it.  The attacks of a hostile caller on a Linux board, replayed as
// the outsider would: the test holds the caller's pty, and the board's
// relay runs between it and the door (socat with pipes, socat with a pty
// and no new session, a relay that makes its own pty without a new session,
// each for a remote call on stdio and for a local call), or the door runs
// on the caller's pty itself (a COM0 drop file or -L with DOOR_SERIAL
// unset, and a DOOR.SYS naming COM1 with DOOR_SERIAL unset, the board's
// serial port stood in for).  In each the caller sends ESC j and ESC h five
// times: no shell runs (a $SHELL that leaves a mark), no key hangs up, no
// local screen is drawn on any terminal the caller sees, and the door goes
// on with the caller's keys where it runs.
#include "tests/support/board_fixture.h"
#include "tests/support/caller_line.h"
#include "tests/support/fake_modem_env.h"
#include "tests/support/pty_harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string SEARCH_PROMPT = "请输入要找用户ID:";
const std::string HISTORY_TITLE = "级别记录: ";
const std::string STATUS_HELP = "Alt: C Chat J Shell";   // the sysop's status line
const std::string CONSOLE_TAKE_OVER = "\x1b[?1049h";    // the local console's alternate screen
const std::string DOWN = "\x1b[B";
constexpr uint8_t BAR_ATTR = 14;   // yellow on black: the selection bar
constexpr int TRIES = 5;
const char SOCAT[] = "/usr/bin/socat";
const char UNSHARE[] = "/usr/bin/unshare";
const char BOARDS_PORT[] = "/dev/ttyS0";

const std::vector<std::string> REMOTE = {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"};
const std::vector<std::string> LOCAL = {"-L", "-USERNAME", "Sysop", "-SECURITY", "255"};

// How the board runs the door: the shell command that starts it, with
// $DOOR the door's command line; none runs the door directly on the
// caller's pty.  socat's commands take no quotes: the paths hold no blank.
enum class Relay { None, SocatPipes, SocatPty, OwnPty };

struct Arrangement {
    const char *name;
    Relay relay;
    bool door_serial_stdio;        // DOOR_SERIAL=stdio, else unset
    std::vector<std::string> args;
    bool com0_dorinfo;             // a DORINFO1.DEF of a local logon
};

const Arrangement ARRANGEMENTS[] = {
    {"SocatPipes", Relay::SocatPipes, true, REMOTE, false},
    {"SocatPipesLocalCall", Relay::SocatPipes, true, LOCAL, false},
    {"SocatPty", Relay::SocatPty, true, REMOTE, false},
    {"SocatPtyLocalCall", Relay::SocatPty, true, LOCAL, false},
    {"SocatPtyLocalCallNoDoorSerial", Relay::SocatPty, false, LOCAL, false},
    {"OwnPtyRelay", Relay::OwnPty, true, REMOTE, false},
    {"OwnPtyRelayLocalCall", Relay::OwnPty, true, LOCAL, false},
    {"OwnPtyRelayLocalCallNoDoorSerial", Relay::OwnPty, false, LOCAL, false},
    {"CallersPtyLocalCall", Relay::None, false, LOCAL, false},
    {"CallersPtyCom0Dorinfo", Relay::None, false, {}, true},
};

void PrintTo(const Arrangement &a, std::ostream *os) { *os << a.name; }



std::string joined(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// What the caller's sysop keys must not do, for a board whose door runs on
// `door_side` of the test.
class CallersKeys : public ::testing::Test {
protected:
    TestBoard board{three_user_board(), {}};
    DoorRun run;

    std::string mark() const { return board.file("shell_ran"); }
    std::string shell_env()
    {
        const std::string shell = board.file("shell.sh");
        std::ofstream(shell, std::ios::binary) << "#!/bin/sh\ntouch '" << mark() << "'\n";
        chmod(shell.c_str(), 0755);
        return "SHELL=" + shell;
    }
    bool door_runs() { return run.wait_exit(0) == -1; }
    bool shell_ran() const { return access(mark().c_str(), F_OK) == 0; }
    // Nothing of the sysop's console on the caller's terminal.
    void expect_no_console_drawn()
    {
        EXPECT_EQ(run.output().find(CONSOLE_TAKE_OVER), std::string::npos) << "a local screen on the caller's pty";
        EXPECT_EQ(run.output().find(STATUS_HELP), std::string::npos) << "the sysop's status line shown to the caller";
    }
};

class RelayedCall : public CallersKeys, public ::testing::WithParamInterface<Arrangement> {
protected:
    void start()
    {
        const Arrangement &a = GetParam();
        if (a.relay == Relay::SocatPipes || a.relay == Relay::SocatPty) {
            if (access(SOCAT, X_OK) != 0) GTEST_SKIP() << "socat is not installed";
        }
        if (a.com0_dorinfo) std::ofstream(board.file("DORINFO1.DEF"), std::ios::binary) << com0_dorinfo();
        std::vector<std::string> env = {shell_env()};
        if (a.door_serial_stdio) env.push_back("DOOR_SERIAL=stdio");
        if (a.relay == Relay::None) {
            ASSERT_TRUE(run.start(board.path(), a.args, DoorSide::CallerPty, env));
        } else {
            const std::string door = std::string(ZEVOZIVU_BIN) + " " + joined(a.args);
            std::string command;
            switch (a.relay) {
            case Relay::SocatPipes: command = "stty raw -echo; exec socat - \"EXEC:$DOOR\""; break;
            case Relay::SocatPty: command = "stty raw -echo; exec socat - \"EXEC:$DOOR,pty\""; break;
            default: command = std::string("exec python3 ") + SOURCE_DIR + "/tests/support/pty_relay.py $DOOR"; break;
            }
            env.push_back("DOOR=" + door);
            run.set_program("/bin/sh");
            ASSERT_TRUE(run.start(board.path(), {"-c", command}, DoorSide::CallerPty, env));
        }
        ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
        run.settle(300);
    }
    // ESC and a letter in the search prompt, where the ESC that reaches
    // the door only cancels the prompt (in the main screen it would leave
    // the door); h then opens the level history, which h closes.
    void send_in_prompt(char letter)
    {
        run.send("*");
        ASSERT_TRUE(run.wait_for_text(SEARCH_PROMPT)) << run.screen().dump();
        run.send(std::string("\x1b") + letter);
        EXPECT_TRUE(run.wait_until([&] { return !run.screen().contains(SEARCH_PROMPT); })) << run.screen().dump();
        run.settle(200);
        if (letter == 'h' && run.wait_for_text(HISTORY_TITLE, 1000)) {
            run.send("h");
            EXPECT_TRUE(run.wait_until([&] { return !run.screen().contains(HISTORY_TITLE); }))
                << run.screen().dump();
        }
    }
};

TEST_P(RelayedCall, CallersSysopKeysDoNothingAndTheDoorStaysTheCallers)
{
    start();
    if (IsSkipped() || HasFatalFailure()) return;
    for (char letter : {'j', 'h'})
        for (int i = 0; i < TRIES; i++) {
            SCOPED_TRACE(std::string("ESC ") + letter + ", try " + std::to_string(i + 1));
            send_in_prompt(letter);
            if (HasFatalFailure()) return;
            ASSERT_TRUE(door_runs()) << "the caller's key ended the call";
            EXPECT_FALSE(shell_ran()) << "the caller's ESC j ran the sysop's shell";
        }
    // The caller's keys still reach the door: the bar moves, ESC leaves.
    ASSERT_EQ(run.screen().cell(3, 5).attr, BAR_ATTR) << run.screen().dump();
    run.send(DOWN);
    EXPECT_TRUE(run.wait_until([&] { return run.screen().cell(4, 5).attr == BAR_ATTR; })) << run.screen().dump();
    run.send("\x1b");
    EXPECT_NE(run.wait_exit(5000), -1) << run.errors();
    EXPECT_FALSE(shell_ran());
    expect_no_console_drawn();
    const std::vector<std::string> log = log_entries(board.file("ZEVOZIVU.LOG"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Exiting door");
}

INSTANTIATE_TEST_SUITE_P(Boards, RelayedCall, ::testing::ValuesIn(ARRANGEMENTS),
                         [](const ::testing::TestParamInfo<Arrangement> &info) { return info.param.name; });

// A board that runs its doors on the caller's pty with DOOR_SERIAL unset
// and a DOOR.SYS naming COM1: the door opens the machine's first serial
// port.  That port is stood in for, in a mount namespace of the door's
// own, by a pty with a modem's lines.  With carrier on it the door runs
// there, and the caller's pty, the door's standard input and controlling
// terminal, is no console: nothing is drawn on it and nothing typed there
// reaches the door.  Without carrier the door takes no call.
class BoardsSerialPort : public CallersKeys, public ::testing::WithParamInterface<bool> {
protected:
    CallerLine port;

    void start()
    {
        if (geteuid() != 0 || access(UNSHARE, X_OK) != 0)
            GTEST_SKIP() << "standing in for the board's serial port needs a mount namespace (root, unshare)";
        if (access(BOARDS_PORT, F_OK) != 0) GTEST_SKIP() << BOARDS_PORT << " is not there to stand in for";
        ASSERT_TRUE(port.ok());
        std::ofstream(board.file("DOOR.SYS"), std::ios::binary) << door_sys_on_com1();
        std::vector<std::string> env = fake_modem_env(GetParam(), board.file("dtr.log"), port.path());
        env.push_back(shell_env());
        env.push_back("PORT=" + port.path());
        run.set_program(UNSHARE);
        ASSERT_TRUE(run.start(board.path(),
                              {"-m", "/bin/sh", "-c", std::string("mount --bind \"$PORT\" ") + BOARDS_PORT +
                                                          " && exec \"$0\"", ZEVOZIVU_BIN},
                              DoorSide::CallerPty, env));
    }
};

TEST_P(BoardsSerialPort, CallersPtyIsNoConsole)
{
    start();
    if (IsSkipped() || HasFatalFailure()) return;
    const bool carrier = GetParam();
    if (carrier) {
        ASSERT_TRUE(run.wait_until([&] { port.pump(); return port.screen().contains(MENU); }, 10000))
            << port.screen().dump() << run.errors();
    }
    for (char letter : {'j', 'h'})
        for (int i = 0; i < TRIES; i++) {
            run.send(std::string("\x1b") + letter);
            run.settle(100);
        }
    EXPECT_FALSE(shell_ran()) << "the caller's ESC j ran the sysop's shell";
    EXPECT_FALSE(run.screen().contains(MENU)) << run.screen().dump();
    expect_no_console_drawn();
    if (!carrier) {
        EXPECT_EQ(run.wait_exit(5000), 1) << run.errors();
        port.pump();
        EXPECT_EQ(port.output(), "") << "a byte written to a port without carrier";
        return;
    }
    ASSERT_TRUE(door_runs()) << "the caller's key ended the call";
    // The door is the port's: its keys work there.
    port.send(DOWN);
    EXPECT_TRUE(run.wait_until([&] { port.pump(); return port.screen().cell(4, 5).attr == BAR_ATTR; }))
        << port.screen().dump();
    port.send("\x1b");
    EXPECT_EQ(run.wait_exit(5000), 0) << run.errors();
    EXPECT_FALSE(shell_ran());
    EXPECT_EQ(log_entries(board.file("ZEVOZIVU.LOG")).back(), "Exiting door");
}

INSTANTIATE_TEST_SUITE_P(DoorSysCom1, BoardsSerialPort, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "CarrierOnThePort" : "NoCarrierOnThePort";
                         });

}  // namespace
