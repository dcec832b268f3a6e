// The status line as a board sees it: the door run on a test board shows the
// call on row 24 of the local console, while the caller's terminal gets
// nothing on rows 24 and 25.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";

std::string dorinfo(const std::string &port)
{
    return "Demo Board\r\nDICK\r\nDENNISON\r\n" + port +
           "\r\n38400 BAUD,N,8,1\r\n0\r\nSYSOP\r\n\r\nSOMEWHERE\r\n1\r\n100\r\n45\r\n";
}

TEST(StatusLineE2E, ShownOnTheLocalConsoleOnly)
{
    for (DoorSide side : {DoorSide::Local, DoorSide::Caller}) {
        const bool local = side == DoorSide::Local;
        TempDir dir;
        ASSERT_TRUE(write_board(dir.path(), demo_users()));
        std::ofstream(dir.file("DORINFO1.DEF"), std::ios::binary) << dorinfo(local ? "COM0" : "COM1");
        DoorRun run;
        ASSERT_TRUE(run.start(dir.path(), {}, side));
        ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
        run.settle(200);
        const TermModel &s = run.screen();
        if (local) {
            EXPECT_TRUE(s.row_contains(24, "Sysop")) << s.dump();
            EXPECT_TRUE(s.row_contains(24, "Somewhere")) << s.dump();
            EXPECT_TRUE(s.row_contains(24, "Node 1")) << s.dump();
            EXPECT_TRUE(s.row_contains(25, "Left 45")) << s.dump();
            EXPECT_EQ(s.cell(24, 2).attr, 0x70) << s.dump();
        } else {
            EXPECT_EQ(s.text(24), std::string(80, ' ')) << s.dump();
            EXPECT_EQ(s.text(25), std::string(80, ' ')) << s.dump();
            EXPECT_EQ(run.output().find("Somewhere"), std::string::npos);
        }
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(5000), 0) << run.errors();
    }
}

}  // namespace
