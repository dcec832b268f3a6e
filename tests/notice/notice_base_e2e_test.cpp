// A notice base that cannot take a notice, seen from the sysop's side: the
// start-up line on row 22 for two seconds, one log line naming the file and
// the real cause, and a change of another user refused at Enter before the
// level is asked, with nothing posted or written; the operator's own record
// can still be changed.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string START_TEXT = "===> 通知信区不能用: 只能改自己的级别 (见日志)";
const std::string REFUSED = "===> 信区不能用, 级别未改";
const std::string OWN_OK = "-OK- 不要告诉别人! －K.TR";
const std::string LEVEL_PROMPT = "新的级别数";

std::string base_bytes(const TempDir &d)
{
    std::string all;
    for (const char *ext : {".jhr", ".jdt", ".jdx"}) all += read_file(d.file(std::string("NOTICES") + ext)) + "|";
    return all;
}

struct Case {
    const char *what;
    void (*damage)(const TempDir &);
    const char *cause;   // the log's "<file>: <cause>"
};

const Case cases[] = {
    {"read-only header file",
     [](const TempDir &d) { chmod(d.file("NOTICES.jhr").c_str(), 0444); },
     "NOTICES.jhr: Permission denied"},
    {"index missing", [](const TempDir &d) { std::filesystem::remove(d.file("NOTICES.jdx")); },
     "NOTICES.jdx: No such file or directory"},
    {"header damaged",
     [](const TempDir &d) {
         std::ofstream(d.file("NOTICES.jhr"), std::ios::binary) << std::string(1024, 'x');
     },
     "NOTICES.jhr: no JAM signature in its header"},
    {"header cut short",
     [](const TempDir &d) { std::filesystem::resize_file(d.file("NOTICES.jhr"), 100); },
     "NOTICES.jhr: shorter than the 1024-byte JAM base header"},
    {"header file a symbolic link",
     [](const TempDir &d) {
         std::filesystem::rename(d.file("NOTICES.jhr"), d.file("REAL.jhr"));
         std::filesystem::create_symlink("REAL.jhr", d.file("NOTICES.jhr"));
     },
     "NOTICES.jhr: a symbolic link, not followed"},
};

class NoticeBase : public ::testing::TestWithParam<DoorSide> {
protected:
    // The door's arguments; run as root, the door goes without the right to
    // override file permissions, so that a read-only file is one for it.
    static std::vector<std::string> door_args(DoorRun &door)
    {
        return args_without_file_rights(door, GetParam());
    }
    TempDir dir;
    DoorRun run;
};

TEST_P(NoticeBase, FoundAtStartAndChangeOfAnotherRefusedAtEnter)
{
    const std::string missing = without_file_rights_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        ASSERT_TRUE(write_board(d.path(), three_user_board()));
        c.damage(d);
        std::string users = read_file(d.file("USERS.BBS"));
        std::string base = base_bytes(d);

        DoorRun r;
        ASSERT_TRUE(r.start(d.path(), door_args(r), GetParam()));
        ASSERT_TRUE(r.wait_until([&] { return r.screen().row_contains(22, START_TEXT); }))
            << r.screen().dump();
        EXPECT_TRUE(r.screen().contains(MENU)) << "the table is drawn behind it";
        EXPECT_TRUE(log_has_entry(d.file("ZEVOZIVU.LOG"), std::string("Notice base not usable: ") + c.cause));
        // After two seconds the row is blank again.
        ASSERT_TRUE(r.wait_until([&] { return !r.screen().row_contains(22, "===>"); }, 4000))
            << r.screen().dump();

        // Tom: refused at once, before the level is asked.
        r.send("\x1b[B\x1b[B\r");
        ASSERT_TRUE(r.wait_until([&] { return r.screen().row_contains(22, REFUSED); }))
            << r.screen().dump();
        EXPECT_EQ(r.screen().text(22, 55, 80), REFUSED + " ");
        EXPECT_FALSE(r.screen().contains(LEVEL_PROMPT)) << r.screen().dump();
        r.send("55\r");   // typed during the pause: thrown away
        r.settle(2500);
        EXPECT_FALSE(r.screen().contains(LEVEL_PROMPT)) << r.screen().dump();
        EXPECT_TRUE(log_has_entry(d.file("ZEVOZIVU.LOG"),
                                  std::string("Level of Tom not changed: notice base not usable, ") + c.cause));

        // The operator's own record needs no notice.
        r.send("\x1b[A\x1b[A\r");
        ASSERT_TRUE(r.wait_for_text(LEVEL_PROMPT)) << r.screen().dump();
        r.send("77\r");
        ASSERT_TRUE(r.wait_until([&] { return r.screen().row_contains(22, OWN_OK); }))
            << r.screen().dump();
        r.settle(200);
        r.send("\x1b");
        EXPECT_EQ(r.wait_exit(), 0);

        std::string after = read_file(d.file("USERS.BBS"));
        ASSERT_EQ(after.size(), users.size());
        EXPECT_EQ(after.substr(1016), users.substr(1016)) << "only the operator's record changed";
        EXPECT_EQ(base_bytes(d), base);
        EXPECT_FALSE(std::filesystem::exists(d.file("TEMPMSG.TMP")));
    }
}

// A sound base: no start-up line and no log line about it.
TEST_P(NoticeBase, SoundBaseSaysNothing)
{
    ASSERT_TRUE(write_board(dir.path(), three_user_board()));
    ASSERT_TRUE(run.start(dir.path(), door_args(run), GetParam()));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    run.settle(500);
    EXPECT_FALSE(run.screen().row_contains(22, "===>")) << run.screen().dump();
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
    for (const std::string &e : log_entries(dir.file("ZEVOZIVU.LOG")))
        EXPECT_EQ(e.find("Notice base"), std::string::npos) << e;
}

// A base whose files others may write: any local user could forge or
// wreck the notices.  The door says so at start, naming each such file
// and chmod o-w, in the log and on the local console (the caller sees
// nothing of it, the board's kept standard output does); a base others
// may only read says nothing, and the door posts to both.
TEST_P(NoticeBase, BaseOthersMayWriteIsNamedAtStart)
{
    const struct {
        const char *what;
        mode_t jhr, jdt, jdx, jlr;
        const char *files;   // as the note names them; "" for no note
    } cases[] = {
        {"closed", 0660, 0660, 0660, 0660, ""},
        {"others may read", 0664, 0664, 0664, 0664, ""},
        {"others may write all", 0666, 0666, 0666, 0660,
         "NOTICES.jhr (mode 0666), NOTICES.jdt (mode 0666), NOTICES.jdx (mode 0666)"},
        {"others may write the index", 0660, 0660, 0662, 0660, "NOTICES.jdx (mode 0662)"},
        {"others may write the lastread file", 0660, 0660, 0660, 0666, "NOTICES.jlr (mode 0666)"},
    };
    const bool local = GetParam() == DoorSide::Local;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        ASSERT_TRUE(write_board(d.path(), three_user_board()));
        const std::pair<const char *, mode_t> modes[] = {{".jhr", c.jhr}, {".jdt", c.jdt}, {".jdx", c.jdx}, {".jlr", c.jlr}};
        for (const auto &[ext, mode] : modes) ASSERT_EQ(chmod(d.file(std::string("NOTICES") + ext).c_str(), mode), 0);
        DoorRun door;
        if (!local) door.set_stdout_file(d.file("stdout.txt"));
        const std::vector<std::string> args = local ? std::vector<std::string>{"-L", "-USERNAME", "Sysop"}
                                                    : std::vector<std::string>{"-B", "38400", "-P", "0", "-USERNAME", "Sysop"};
        ASSERT_TRUE(door.start(d.path(), args, GetParam()));
        ASSERT_TRUE(door.wait_for_text(MENU)) << door.screen().dump();
        const std::string note = std::string("Notice base writable by others: ") + c.files +
                                 "; any local user can forge or wreck the notices (chmod o-w)";
        const bool noted = c.files[0] != 0;
        if (local && noted) {
            EXPECT_TRUE(door.wait_until([&] { return door.screen().row_contains(23, note.substr(0, 80)); }, 2000))
                << door.screen().dump();
        }
        door.settle(300);
        if (!(local && noted)) {
            EXPECT_FALSE(door.screen().contains("Notice base writable")) << door.screen().dump();
        }
        EXPECT_FALSE(door.screen().row_contains(22, "===>")) << "a base it can post to" << door.screen().dump();
        door.send("\x1b");
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_EQ(log_has_entry(d.file("ZEVOZIVU.LOG"), note), noted) << read_file(d.file("ZEVOZIVU.LOG"));
        if (!local) {
            EXPECT_EQ(read_file(d.file("stdout.txt")).find(note + "\n") != std::string::npos, noted);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothSides, NoticeBase, ::testing::Values(DoorSide::Local, DoorSide::Caller),
                         [](const ::testing::TestParamInfo<DoorSide> &info) {
                             return info.param == DoorSide::Local ? "Local" : "Caller";
                         });

}  // namespace
