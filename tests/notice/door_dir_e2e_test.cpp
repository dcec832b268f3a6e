// A door directory that the door cannot write (DoorDir, where the notice's
// files and the intent record go), run as an ordinary user would be: root's
// right to override file permissions dropped with setpriv.  The start names
// the directory and the cause in the log, on the local console and on the
// board's standard output, never on the caller's line; a change of another
// user is refused at Enter, before the level is asked; the operator's own
// record can still be changed.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string REFUSED = "===> 目录不能写, 级别未改";
const std::string OWN_OK = "-OK- 不要告诉别人! －K.TR";
const std::string LEVEL_PROMPT = "新的级别数";

class DoorDir : public ::testing::TestWithParam<DoorSide> {
protected:
    void SetUp() override
    {
        const std::string missing = without_file_rights_missing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        // The start directory keeps door.cfg and the log; the board's files
        // are in the door directory, which DoorDir names.
        door_dir = start.file("door");
        ASSERT_EQ(mkdir(door_dir.c_str(), 0755), 0);
        ASSERT_TRUE(write_board(door_dir, three_user_board()));
        std::filesystem::rename(door_dir + "/door.cfg", start.file("door.cfg"));
        std::ofstream(start.file("door.cfg"), std::ios::app) << "DoorDir " << door_dir << "\r\n";
    }
    void TearDown() override { chmod(door_dir.c_str(), 0755); }
    std::vector<std::string> door_args() { return args_without_file_rights(run, GetParam()); }
    TempDir start;
    std::string door_dir;
    DoorRun run;
};

TEST_P(DoorDir, NamedAtStartAndChangeOfAnotherRefusedAtEnter)
{
    ASSERT_EQ(chmod(door_dir.c_str(), 0555), 0);
    const std::string users = read_file(door_dir + "/USERS.BBS");
    const bool caller = GetParam() == DoorSide::Caller;
    if (caller) run.set_stdout_file(start.file("stdout.txt"));   // a board that keeps it
    ASSERT_TRUE(run.start(start.path(), door_args(), GetParam()));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();

    const std::string note = "Door directory not writable: " + door_dir + ": Permission denied";
    EXPECT_TRUE(log_has_entry(start.file("ZEVOZIVU.LOG"), note));
    if (caller) {
        run.settle(500);
        EXPECT_FALSE(run.screen().contains("Door directory")) << "the caller never sees the board's paths";
        EXPECT_NE(read_file(start.file("stdout.txt")).find(note + "\n"), std::string::npos)
            << read_file(start.file("stdout.txt"));
    } else {
        EXPECT_TRUE(run.wait_until([&] { return run.screen().row_contains(23, note); }, 2000))
            << run.screen().dump();
    }

    // Tom: refused at once, before the level is asked.
    run.send("\x1b[B\x1b[B\r");
    ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, REFUSED); }))
        << run.screen().dump();
    EXPECT_EQ(run.screen().text(22, 55, 80), REFUSED + " ");
    EXPECT_FALSE(run.screen().contains(LEVEL_PROMPT)) << run.screen().dump();
    run.settle(2500);
    EXPECT_FALSE(run.screen().contains(LEVEL_PROMPT)) << run.screen().dump();
    EXPECT_TRUE(log_has_entry(start.file("ZEVOZIVU.LOG"),
                              "Level of Tom not changed: door directory not writable, " + door_dir +
                                  ": Permission denied"));

    // The operator's own record needs none of the door directory's files.
    run.send("\x1b[A\x1b[A\r");
    ASSERT_TRUE(run.wait_for_text(LEVEL_PROMPT)) << run.screen().dump();
    run.send("77\r");
    ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, OWN_OK); }))
        << run.screen().dump();
    run.settle(200);
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);

    const std::string after = read_file(door_dir + "/USERS.BBS");
    ASSERT_EQ(after.size(), users.size());
    EXPECT_NE(after.substr(0, 1016), users.substr(0, 1016)) << "the operator's level changed";
    EXPECT_EQ(after.substr(1016), users.substr(1016)) << "nobody else's";
}

// A door directory that can be written: no note, and the log holds no line
// about it.
TEST_P(DoorDir, WritableDirectorySaysNothing)
{
    ASSERT_TRUE(run.start(start.path(), door_args(), GetParam()));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    run.settle(500);
    EXPECT_FALSE(run.screen().contains("Door directory")) << run.screen().dump();
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
    for (const std::string &e : log_entries(start.file("ZEVOZIVU.LOG")))
        EXPECT_EQ(e.find("Door directory"), std::string::npos) << e;
    EXPECT_EQ(std::filesystem::directory_iterator(door_dir) != std::filesystem::directory_iterator(), true);
    for (const auto &entry : std::filesystem::directory_iterator(door_dir))
        EXPECT_EQ(entry.path().filename().string().find(".write-check"), std::string::npos)
            << "the check leaves no file behind";
}

INSTANTIATE_TEST_SUITE_P(BothSides, DoorDir, ::testing::Values(DoorSide::Local, DoorSide::Caller),
                         [](const ::testing::TestParamInfo<DoorSide> &info) {
                             return info.param == DoorSide::Local ? "Local" : "Caller";
                         });

}  // namespace
