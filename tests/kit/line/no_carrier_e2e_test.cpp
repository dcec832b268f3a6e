// A serial line that shows no carrier (DCD) at the start of a remote call
// is no call: the door takes none.  It says why in the log, on standard
// output when the board keeps it, and on the local console once it has
// left it, then ends as for a lost carrier (errorlevel 1); the port gets
// no byte, keeps its settings and never sees DTR raised.  A line with
// carrier is taken, and so is one without when door.cfg says its cable
// carries no DCD (NoCarrierDetect Yes).  The serial port is a pty with the
// modem lines of tests/support/preload/fake_modem.cpp.
#include "tests/support/board_fixture.h"
#include "tests/support/caller_line.h"
#include "tests/support/fake_modem_env.h"
#include "tests/support/pty_harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <termios.h>
#include <vector>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string DOWN = "\x1b[B";
constexpr uint8_t BAR_ATTR = 14;   // yellow on black: the selection bar


struct Case {
    const char *name;
    bool carrier;            // DCD up at the start
    bool cable_without_dcd;  // door.cfg: NoCarrierDetect Yes
    bool console;            // the door has the sysop's console (-SYSOPCONSOLE)
    bool taken;
};

const Case CASES[] = {
    {"CarrierUp", true, false, false, true},
    {"NoCarrier", false, false, false, false},
    {"NoCarrierWithTheSysopsConsole", false, false, true, false},
    {"NoCarrierOnACableWithoutDcd", false, true, false, true},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class NoCarrier : public ::testing::TestWithParam<Case> {
protected:
    TestBoard board{three_user_board(), {}};
    CallerLine serial;   // the serial port: its other end is the modem's
    DoorRun run;

    std::string dtr_log() const { return board.file("dtr.log"); }
    bool wait_on_line(const std::string &text)
    {
        return run.wait_until([&] { serial.pump(); return serial.screen().contains(text); });
    }
};

TEST_P(NoCarrier, NoCallIsTakenOnAPortWithoutCarrier)
{
    const Case &c = GetParam();
    ASSERT_TRUE(serial.ok());
    std::ofstream(board.file("DOOR.SYS"), std::ios::binary) << door_sys_on_com1("100");
    if (c.cable_without_dcd) std::ofstream(board.file("door.cfg"), std::ios::app) << "NoCarrierDetect Yes\r\n";
    struct termios before;
    ASSERT_TRUE(serial.settings(&before));
    std::vector<std::string> env = fake_modem_env(c.carrier, dtr_log());
    env.push_back(serial.env());
    if (!c.console) run.set_stdout_file(board.file("stdout.txt"));   // a board that keeps it
    ASSERT_TRUE(run.start(board.path(), {}, c.console ? DoorSide::Local : DoorSide::Board, env));

    if (c.taken) {
        ASSERT_TRUE(wait_on_line(MENU)) << serial.screen().dump() << run.errors();
        serial.send(DOWN);
        EXPECT_TRUE(run.wait_until([&] { serial.pump(); return serial.screen().cell(4, 5).attr == BAR_ATTR; }))
            << serial.screen().dump();
        serial.send("\x1b");
        EXPECT_EQ(run.wait_exit(5000), 0) << run.errors();
        EXPECT_EQ(log_entries(board.file("ZEVOZIVU.LOG")).back(), "Exiting door");
        EXPECT_NE(read_file(dtr_log()).find("DTR on"), std::string::npos);
        return;
    }

    EXPECT_EQ(run.wait_exit(5000), 1) << run.errors();
    const std::string note = "No carrier (DCD) on the serial line " + serial.path() +
                             " at the start: no call is on it, and the door takes none. A board that runs "
                             "its doors on standard input and output sets DOOR_SERIAL=stdio.";
    const std::vector<std::string> log = log_entries(board.file("ZEVOZIVU.LOG"));
    EXPECT_TRUE(log_has_entry(board.file("ZEVOZIVU.LOG"), note)) << read_file(board.file("ZEVOZIVU.LOG"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Carrier lost, exiting door");
    if (c.console) {
        // Written once the door has given the sysop's terminal back.
        const std::string shown = run.output();
        const size_t given_back = shown.rfind("\x1b[?1049l");
        ASSERT_NE(given_back, std::string::npos) << shown;
        EXPECT_NE(shown.find(note, given_back), std::string::npos) << shown;
    } else {
        EXPECT_NE(read_file(board.file("stdout.txt")).find(note + "\n"), std::string::npos)
            << read_file(board.file("stdout.txt"));
    }

    // The port as it was: no byte, its settings, DTR never raised.
    serial.pump();
    EXPECT_EQ(serial.output(), "");
    struct termios after;
    ASSERT_TRUE(serial.settings(&after));
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(read_file(dtr_log()), "");
    // The drop file goes back as after a lost carrier, its level as read.
    const std::vector<std::string> door_sys = read_crlf_lines(board.file("DOOR.SYS"));
    ASSERT_GE(door_sys.size(), 15u);
    EXPECT_EQ(door_sys[14], "100");
}

INSTANTIATE_TEST_SUITE_P(SerialLine, NoCarrier, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace
