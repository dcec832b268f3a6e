// The sysop's settings files steer the door only when nobody else can have
// written them.  door.cfg, NOEDIT.TXT and the custom drop file are used
// when they belong to the door's user (or root) and neither group nor
// others may write them; otherwise the start fails, naming the file, its
// owner and mode and what to change, on the console, on standard output and
// in the log, and nothing the file says takes effect.  Another local user
// who may write the door's directory and renames his own door.cfg over the
// sysop's gets no line of it used: the log file he names stays untouched.
#include "tests/support/board_fixture.h"
#include "tests/support/other_user.h"
#include "tests/support/pty_harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string NOEDIT_REFUSED = "不能使用 NOEDIT.TXT: 别的用户可以改写它 ...";
const std::vector<std::string> LOCAL_ARGS = {"-L", "-USERNAME", "Sysop"};

struct Case {
    const char *what;
    const char *file;    // the settings file the case spoils
    mode_t mode;
    bool other_owner;    // given to the other user (needs root)
    const char *advice;  // what the note tells the sysop to do (the door runs as root where
                         // it gives a file away), "" when the file is taken
};

const Case CASES[] = {
    {"door.cfg of the door's user, 0644", "door.cfg", 0644, false, ""},
    {"door.cfg writable by the group", "door.cfg", 0664, false, "chmod go-w"},
    {"door.cfg writable by others", "door.cfg", 0646, false, "chmod go-w"},
    {"door.cfg of another user", "door.cfg", 0644, true, "chown root"},
    {"NOEDIT.TXT of the door's user, 0644", "NOEDIT.TXT", 0644, false, ""},
    {"NOEDIT.TXT writable by the group", "NOEDIT.TXT", 0664, false, "chmod go-w"},
    {"NOEDIT.TXT of another user, writable by others", "NOEDIT.TXT", 0666, true, "chown root"},
    {"custom drop file writable by the group", "CALLER.TXT", 0664, false, "chmod go-w"},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.what; }

class SettingsTrust : public ::testing::TestWithParam<Case> {
protected:
    TestBoard board{three_user_board(), {"Tom"}};
    DoorRun run;

    // Adds a custom drop file to door.cfg: the sysop's call, local.
    void use_custom_file()
    {
        std::ofstream(board.file("door.cfg"), std::ios::app)
            << "CustomFileName CALLER.TXT\r\nCustomFileLine UserName\r\nCustomFileLine Security\r\n";
        std::ofstream(board.file("CALLER.TXT"), std::ios::binary) << "Sysop\r\n255\r\n";
    }
};

TEST_P(SettingsTrust, UsedOnlyWhenNobodyElseCanHaveWrittenIt)
{
    const Case &c = GetParam();
    if (c.other_owner && geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    const bool custom = std::string(c.file) == "CALLER.TXT";
    if (custom) use_custom_file();
    const std::string path = board.file(c.file);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (c.other_owner) {
        ASSERT_EQ(chown(path.c_str(), OTHER_USER_UID, OTHER_USER_GID), 0);
    }
    const std::string users_before = read_file(board.file("USERS.BBS"));
    ASSERT_TRUE(run.start(board.path(), custom ? std::vector<std::string>{} : LOCAL_ARGS, DoorSide::Local));

    if (!c.advice[0]) {
        ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(), 0);
        return;
    }
    const std::string named = "Settings file " + path + " not used: it belongs to ";
    const bool noedit = std::string(c.file) == "NOEDIT.TXT";
    if (noedit) {
        // The door's screen is up: the refusal stands on it, the caller's
        // side gets the fixed text, and a key ends the start.
        ASSERT_TRUE(run.wait_for_text(NOEDIT_REFUSED, 10000)) << run.screen().dump();
        EXPECT_TRUE(run.wait_for_text(c.advice)) << run.screen().dump();
        run.send("x");
    }
    EXPECT_EQ(run.wait_exit(10000), 0) << run.errors();
    if (!noedit) {
        // Before the screen is taken: standard output, which is the console.
        EXPECT_NE(run.output().find(named), std::string::npos) << run.output();
        EXPECT_NE(run.output().find(std::string(c.advice) + " " + path), std::string::npos) << run.output();
        EXPECT_EQ(run.output().find(MENU), std::string::npos);
    }
    const std::vector<std::string> log = log_entries(board.file("ZEVOZIVU.LOG"));
    bool logged = false;
    for (const std::string &entry : log) logged = logged || entry.rfind(named, 0) == 0;
    EXPECT_TRUE(logged) << read_file(board.file("ZEVOZIVU.LOG"));
    EXPECT_EQ(read_file(board.file("USERS.BBS")), users_before);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsTrust, ::testing::ValuesIn(CASES));

// The attack: another local user of a door directory he may write renames
// his own door.cfg over the sysop's, its log pointing at a file of the
// door's user.  No line of it is used: that file stays as it was, and the
// door's own log says why it did not start.
TEST(SettingsTrustAttack, AnotherUsersDoorCfgRenamedOverTheSysopsIsNotUsed)
{
    if (geteuid() != 0) GTEST_SKIP() << "a second user's file needs root to set up";
    TestBoard board(three_user_board(), {"Tom"});
    ASSERT_EQ(chmod(board.path().c_str(), 0777), 0);
    const std::string victim = board.file("victim.sh");
    std::ofstream(victim, std::ios::binary) << "#!/bin/sh\necho the sysop's script\n";
    const std::string victim_before = read_file(victim);
    const std::string cfg = board.file("door.cfg"), planted = board.file("planted.cfg");
    const std::string text = read_file(cfg) + "LogFileName " + victim + "\r\n";
    ASSERT_TRUE(as_other_user([&] {
        std::ofstream(planted, std::ios::binary) << text;
        return chmod(planted.c_str(), 0644) == 0 && rename(planted.c_str(), cfg.c_str()) == 0;
    }));
    DoorRun run;
    ASSERT_TRUE(run.start(board.path(), {"-L", "-USERNAME", "$(touch pwned);Sysop"}, DoorSide::Local));
    EXPECT_EQ(run.wait_exit(10000), 0);
    EXPECT_EQ(read_file(victim), victim_before);
    const std::vector<std::string> log = log_entries(board.file("ZEVOZIVU.LOG"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("Settings file " + cfg + " not used: it belongs to nobody", 0), 0u) << log[0];
}

}  // namespace
