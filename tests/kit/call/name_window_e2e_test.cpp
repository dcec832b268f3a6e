// The name window of local mode, driven on the local console: its texts,
// colour and preset, the first-key rule, Backspace, and keys that cannot be
// typed; the name typed is the operator's name on the main screen and in
// the log.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";

// One run of the door on its own board.
struct Session {
    TempDir dir;
    DoorRun run;
    std::string operator_line;

    void start(const std::vector<std::string> &args = {"-L"})
    {
        ASSERT_TRUE(write_board(dir.path(), demo_users()));
        ASSERT_TRUE(run.start(dir.path(), args, DoorSide::Local));
        ASSERT_TRUE(run.wait_for_text("Your name:")) << run.screen().dump();
        run.settle(200);
    }
    // Types keys into the window, ends it with Enter, leaves the door with
    // ESC and returns the log.
    std::string enter_and_leave(const std::string &keys)
    {
        run.send(keys);
        run.settle(100);
        run.send("\r");
        EXPECT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
        run.settle(200);
        operator_line = run.screen().text(3, 60, 80);
        run.send("\x1b");
        EXPECT_GE(run.wait_exit(5000), 0);
        return read_file(dir.file("ZEVOZIVU.LOG"));
    }
};

// Whether the log holds an entry line with this text behind its time, in
// either form the hour takes ("> 14:05:03  " or ">  9:05:03  ").
bool logged_entry(const std::string &log, const std::string &text)
{
    static const std::regex time_stamp("> ( [0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]  ");
    const std::string tail = text + "\r\n";
    for (size_t at = log.find(tail); at != std::string::npos; at = log.find(tail, at + 1))
        if (at >= 12 && std::regex_match(log.substr(at - 12, 12), time_stamp)) return true;
    return false;
}

class NameWindow : public ::testing::Test, protected Session {};

}  // namespace

TEST_F(NameWindow, WindowTextsColourAndPreset)
{
    start();
    const TermModel &s = run.screen();
    EXPECT_EQ(s.text(9, 12, 55), "This program has been started in local mode,");
    EXPECT_EQ(s.text(10, 12, 64), "independently of a BBS system. When operating in this");
    EXPECT_EQ(s.text(11, 12, 65), "mode, you may specify what name you should be known to");
    EXPECT_EQ(s.text(12, 12, 26), "the program by.");
    EXPECT_EQ(s.text(14, 12, 21), "Your name:");
    EXPECT_EQ(s.text(14, 23, 27), "Sysop");
    EXPECT_TRUE(s.row_contains(8, "[Tessvoln之二  Quorvane]")) << s.dump();
    for (int row : {8, 11, 15})
        for (int col : {10, 40, 70}) EXPECT_EQ(s.cell(row, col).attr, 0x19) << row << "," << col;
    EXPECT_EQ(s.cursor_row(), 14);
    EXPECT_EQ(s.cursor_col(), 28);
    // The field runs to column 57 (35 characters) behind the preset.
    EXPECT_NE(s.cell(14, 57).ch, ' ');
    EXPECT_EQ(s.cell(14, 58).ch, ' ');
}

TEST_F(NameWindow, KeysMakeTheName)
{
    struct Case {
        const char *what;
        std::string keys, name;
    };
    const Case cases[] = {
        {"first printable key replaces the preset", "Wang Wu", "Wang Wu"},
        {"first Backspace edits the preset", "\bX", "SysoX"},
        {"bytes of 128 and above are ignored", "A\xc0\xee" "B", "AB"},
        {"characters beyond the 35th are dropped", std::string(40, 'k'), std::string(35, 'k')},
    };
    for (const Case &c : cases) {
        Session one;
        one.start();
        std::string log = one.enter_and_leave(c.keys);
        EXPECT_TRUE(logged_entry(log, c.name + " entering door")) << c.what << "\n" << log;
        EXPECT_NE(log.find("  Exiting door\r\n"), std::string::npos) << c.what;
        EXPECT_EQ(one.operator_line.find("执法者：" + c.name.substr(0, 12)), 0u) << c.what << ": " << one.operator_line;
    }
}

TEST_F(NameWindow, ScreenUnderTheWindowIsRestored)
{
    start();
    run.send("\r");
    ASSERT_TRUE(run.wait_for_text(MENU));
    run.settle(200);
    EXPECT_FALSE(run.screen().contains("Your name:")) << run.screen().dump();
    EXPECT_FALSE(run.screen().contains("This program has been started")) << run.screen().dump();
}

TEST_F(NameWindow, NoWindowWithAUserName)
{
    ASSERT_TRUE(write_board(dir.path(), demo_users()));
    ASSERT_TRUE(run.start(dir.path(), {"-L", "-USERNAME", "Zhao", "Liu"}, DoorSide::Local));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    EXPECT_FALSE(run.screen().contains("Your name:"));
    EXPECT_TRUE(run.screen().row_contains(3, "Zhao Liu"));
}
