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
#include <utime.h>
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
    // The log gets the same report as its one entry (no call was started).
    const std::vector<std::string> log = log_entries(dir.file("ZEVOZIVU.LOG"));
    ASSERT_EQ(log.size(), 1u) << read_file(dir.file("ZEVOZIVU.LOG"));
    EXPECT_EQ(log[0].rfind("Start failed: Unable to read door information (drop) file. Looked for DOOR32.SYS", 0),
              0u)
        << log[0];
}

// Node 2's directory is empty and the door's own directory holds a DOOR.SYS
// three days old: the search finds it, but the call it describes ended long
// ago, so the door does not run as the operator it names; the report says
// which file was passed over and how old it is.  Named with -D, the same
// file is taken, and the log names the file read, its kind and its age.
TEST(DropFileCall, OldFileFoundByTheSearchIsPassedOverAndTakenWhenNamed)
{
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), demo_users()));
    ASSERT_EQ(mkdir(dir.file("node2").c_str(), 0755), 0);
    std::string door_sys;
    for (int line = 1; line <= 31; line++) {
        const char *text = line == 1 ? "COM0:" : line == 10 ? "OLD OPERATOR" : line == 15 ? "200"
                         : line == 19 ? "60" : line == 20 ? "GR" : "0";
        door_sys += std::string(text) + "\r\n";
    }
    write_text(dir.file("DOOR.SYS"), door_sys);
    struct utimbuf times;
    times.actime = times.modtime = time(nullptr) - (3 * 86400 + 30);
    ASSERT_EQ(utime(dir.file("DOOR.SYS").c_str(), &times), 0);

    DoorRun searched;
    ASSERT_TRUE(searched.start(dir.path(), {"-D", "node2", "-N", "2"}, DoorSide::Local));
    EXPECT_EQ(searched.wait_exit(5000), 0);
    const std::string out = searched.output();
    EXPECT_NE(out.find("Unable to read door information (drop) file."), std::string::npos) << out;
    EXPECT_NE(out.find("Passed over ./DOOR.SYS, found by the search: written 3 days 0 h before the start"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find(MENU), std::string::npos);

    DoorRun named;
    ASSERT_TRUE(named.start(dir.path(), {"-D", "DOOR.SYS"}, DoorSide::Local));
    ASSERT_TRUE(named.wait_for_text(MENU)) << named.screen().dump();
    EXPECT_TRUE(named.screen().row_contains(3, "执法者：Old Operator")) << named.screen().dump();
    named.send("\x1b");
    EXPECT_EQ(named.wait_exit(5000), 0);
    // The searched start that failed left its report; the named one its call.
    const std::vector<std::string> log = log_entries(dir.file("ZEVOZIVU.LOG"));
    ASSERT_EQ(log.size(), 5u) << read_file(dir.file("ZEVOZIVU.LOG"));   // the protected list's line too
    EXPECT_EQ(log[0].rfind("Start failed: Unable to read door information (drop) file.", 0), 0u) << log[0];
    EXPECT_EQ(log[2], "Drop file DOOR.SYS read (DOOR.SYS), written 3 days 0 h before the start");
}
