// The door started as a board starts it: from the board's door information
// file on the caller's line, and the start-up failure report (on standard
// output and in the log) when there is none.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";

void write_text(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(DropFileCall, RemoteCallFromDorinfo)
{
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), demo_users()));
    write_text(dir.file("DORINFO1.DEF"),
               "Demo Board\r\nDICK\r\nDENNISON\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
               "JOHN\r\nSMITH\r\nHERE\r\n1\r\n100\r\n45\r\n");
    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), {}, DoorSide::Caller));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    run.settle(200);
    EXPECT_TRUE(run.screen().row_contains(3, "执法者：John Smith")) << run.screen().dump();
    run.send("\x1b");
    EXPECT_GE(run.wait_exit(5000), 0);
    std::string log = read_file(dir.file("ZEVOZIVU.LOG"));
    EXPECT_NE(log.find("  John Smith entering door\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  Exiting door\r\n"), std::string::npos) << log;
}

// A board copied from DOS: DOOR.CFG in capitals, and the drop file named
// directly in capitals while the board wrote it in small letters.
TEST(DropFileCall, BoardFilesInTheOtherCase)
{
    struct Case {
        const char *name;
        std::string cfg_line;            // appended to DOOR.CFG
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"BBSDir naming the file", "BBSDir node\\DORINFO1.DEF\r\n", {}},
        {"-D naming the file", "", {"-D", "node/DORINFO1.DEF"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(write_board(dir.path(), demo_users()));
        std::string cfg = read_file(dir.file("door.cfg"));
        ASSERT_FALSE(cfg.empty());
        ASSERT_EQ(unlink(dir.file("door.cfg").c_str()), 0);
        write_text(dir.file("DOOR.CFG"), cfg + c.cfg_line);
        ASSERT_EQ(mkdir(dir.file("node").c_str(), 0755), 0);
        write_text(dir.file("node/dorinfo1.def"),
                   "Demo Board\r\nDICK\r\nDENNISON\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
                   "JOHN\r\nSMITH\r\nHERE\r\n1\r\n100\r\n45\r\n");
        DoorRun run;
        ASSERT_TRUE(run.start(dir.path(), c.args, DoorSide::Caller));
        ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
        EXPECT_TRUE(run.screen().row_contains(3, "执法者：John Smith")) << run.screen().dump();
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(5000), 0);
    }
}

TEST(DropFileCall, NoFileEndsTheStartWithItsReport)
{
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), demo_users()));
    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), {}, DoorSide::Local));
    EXPECT_EQ(run.wait_exit(5000), 0);
    EXPECT_NE(run.output().find("[Tessvoln之二  Quorvane]: Unable to read door information (drop) file.\r\n"
                                "Looked for DOOR32.SYS, EXITINFO.BBS, DORINFO1.DEF, CHAIN.TXT, SFDOORS.DAT, "
                                "DOOR.SYS, CALLINFO.BBS, SFMAIN.DAT, SFFILE.DAT, SFMESS.DAT, "
                                "SFSYSOP.DAT (any case) in .\r\n"
                                "Use the -HELP command line option for help, or -LOCAL for local mode.\r\n"),
              std::string::npos)
        << run.output();
    // The log gets the same report as one line (and nothing else: no call
    // was started).
    const std::vector<std::string> log = read_crlf_lines(dir.file("ZEVOZIVU.LOG"));
    ASSERT_EQ(log.size(), 1u) << read_file(dir.file("ZEVOZIVU.LOG"));
    EXPECT_NE(log[0].find(": Unable to read door information (drop) file. Looked for DOOR32.SYS"),
              std::string::npos)
        << log[0];
}
