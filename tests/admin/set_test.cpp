// zevozivu-admin set: the door's change of another user's level from the
// command line, with a Chinese name and reason typed in a UTF-8 locale: the
// record's level (and nothing else of the file) changed, the notice in the
// base as the door writes it (the operator its sender), the log's lines,
// the notice's number printed and no intent record left.  Every refusal is
// one line on standard error and leaves every file of the board byte for
// byte, the log too.
#include "tests/notice/jam_base_reader.h"
#include "tests/support/admin_run.h"
#include "tests/support/board_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string u8(const char8_t *s) { return reinterpret_cast<const char *>(s); }


TEST(AdminSet, ChangesTheLevelWithTheDoorsNotice)
{
    TestBoard board(three_user_board(), {"Tom"});
    const std::string users_before = read_file(board.file("USERS.BBS"));
    AdminRun r = run_admin(board.path(), {"set", u8(u8"张伟"), "20", "--operator", "Sysop", "--reason",
                                          u8(u8"违反站规")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.err, "");

    // Only the level of 张伟's record (record 1, bytes 450 and 451) changed.
    std::string users_after = read_file(board.file("USERS.BBS"));
    ASSERT_EQ(users_after.size(), users_before.size());
    for (size_t i = 0; i < users_after.size(); i++) {
        if (i == 1016 + 450) EXPECT_EQ((uint8_t)users_after[i], 20) << i;
        else if (i == 1016 + 451) EXPECT_EQ((uint8_t)users_after[i], 0) << i;
        else if (users_after[i] != users_before[i]) ADD_FAILURE() << "byte " << i << " changed";
    }

    // The notice, as the door posts it: read back from the base.
    std::vector<JamMessage> base = read_jam_base(board.file("NOTICES"));
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0].sub(2), "Sysop");
    EXPECT_EQ(base[0].sub(3), "张伟");
    EXPECT_EQ(base[0].sub(6), "=== 降级通知单 === ");
    EXPECT_EQ(base[0].text, jam_text_of_notice_file(read_file(board.file("TEMPMSG.TMP"))));
    EXPECT_NE(base[0].text.find("级别变动情况 :    50 ==> 20"), std::string::npos) << base[0].text;
    EXPECT_NE(base[0].text.find("降级的理由:违反站规"), std::string::npos) << base[0].text;
    EXPECT_NE(base[0].text.find("执法者:Sysop"), std::string::npos) << base[0].text;

    EXPECT_EQ(log_entries(board.file("ZEVOZIVU.LOG")),
              (std::vector<std::string>{"Sysop running zevozivu-admin set",
                                        "Level of 张伟 50 -> 20, notice 1"}));
    EXPECT_FALSE(fs::exists(board.file("LEVELINT.1"))) << "no intent record left";

    // The tool's history reads it back, the next change follows it.
    r = run_admin(board.path(), {"history", u8(u8"张伟")});
    EXPECT_NE(r.out.find("\t50 ==> 20\tSysop\t" + u8(u8"违反站规") + "\n"), std::string::npos) << r.out;
    r = run_admin(board.path(), {"set", "--operator", "Sysop", u8(u8"张伟"), "30"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2\n");
    r = run_admin(board.path(), {"recent", "1"});
    EXPECT_NE(r.out.find("\t20 ==> 30\tSysop\t\n"), std::string::npos) << r.out;
}

// Each refusal names its cause on one line and leaves the board as it was.
TEST(AdminSet, RefusalsChangeNothing)
{
    struct Case {
        const char *what;
        std::vector<std::string> args;
        void (*prepare)(const TestBoard &);
        const char *cause;
    } cases[] = {
        {"no such user", {"set", "Nobody", "20", "--operator", "Sysop"}, nullptr,
         "no user named Nobody in USERS.BBS"},
        {"letter case counts", {"set", "tom", "20", "--operator", "Sysop"}, nullptr,
         "no user named tom in USERS.BBS (Tom is: letter case counts)"},
        {"protected", {"set", "Tom", "20", "--operator", "Sysop"},
         [](const TestBoard &b) { write_noedit(b.file("NOEDIT.TXT"), {"TOM"}); },
         "Tom is protected (NOEDIT.TXT): nothing changed"},
        {"level 0", {"set", "Tom", "0", "--operator", "Sysop"}, nullptr,
         "level 0: a whole number from 1 to 255 is a level"},
        {"level 256", {"set", "Tom", "256", "--operator", "Sysop"}, nullptr,
         "level 256: a whole number from 1 to 255 is a level"},
        {"level 12.5", {"set", "Tom", "12.5", "--operator", "Sysop"}, nullptr,
         "level 12.5: a whole number from 1 to 255 is a level"},
        {"the operator's own record", {"set", "Sysop", "20", "--operator", "Sysop"}, nullptr,
         "Sysop is the operator: one's own level is the door's to change, at the end of a call"},
        {"no index", {"set", "Tom", "20", "--operator", "Sysop"},
         [](const TestBoard &b) { fs::remove(b.file("NOTICES.jdx")); },
         "notice base not usable, NOTICES.jdx: No such file or directory: nothing changed"},
        {"a list others may write", {"set", "Tom", "20", "--operator", "Sysop"},
         [](const TestBoard &b) { chmod(b.file("NOEDIT.TXT").c_str(), 0666); },
         "not used: it belongs to"},
        {"protected in a list named in small letters", {"set", "Tom", "20", "--operator", "Sysop"},
         [](const TestBoard &b) {
             fs::remove(b.file("NOEDIT.TXT"));
             write_noedit(b.file("noedit.txt"), {"TOM"});
         },
         "Tom is protected (NOEDIT.TXT): nothing changed"},
        {"a list that cannot be read", {"set", "Tom", "20", "--operator", "Sysop"},
         [](const TestBoard &b) { chmod(b.file("NOEDIT.TXT").c_str(), 0200); },
         "NOEDIT.TXT (the door's directory) cannot be read: Permission denied: nobody's level can be "
         "changed: nothing changed"},
        {"a reason too long", {"set", "Tom", "20", "--operator", "Sysop", "--reason", std::string(36, 'r')},
         nullptr, "longer than 35 bytes in GB2312"},
        {"a reason with a control byte", {"set", "Tom", "20", "--operator", "Sysop", "--reason", "a\tb"},
         nullptr, "reason: a control character"},
        {"two records of one name", {"set", "Tom", "20", "--operator", "Sysop"},
         [](const TestBoard &b) {
             std::vector<BoardUser> users = three_user_board();
             users.push_back({"Tom"});
             write_users_bbs(b.file("USERS.BBS"), users);
         },
         "2 records of USERS.BBS are named Tom: the name does not say which"},
        {"an unwritable door directory", {"set", "Tom", "20", "--operator", "Sysop"},
         [](const TestBoard &b) { chmod(b.path().c_str(), 0555); },
         "door directory not writable, "},
        {"the log cannot be opened", {"set", "Tom", "20", "--operator", "Sysop"},
         [](const TestBoard &b) { fs::create_directory(b.file("ZEVOZIVU.LOG")); },
         "ZEVOZIVU.LOG: not a regular file: nothing changed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestBoard board(three_user_board(), {});
        if (c.prepare) c.prepare(board);
        const auto before = directory_state(board.path());
        // Without root's right to override permissions, as the board's user.
        const std::vector<std::string> no_override =
            geteuid() == 0 ? std::vector<std::string>{"/usr/bin/setpriv",
                                                      "--bounding-set=-dac_override,-dac_read_search"}
                           : std::vector<std::string>{};
        AdminRun r = run_admin(board.path(), c.args, "C.UTF-8", no_override);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        std::vector<std::string> err = split_lines(r.err);
        ASSERT_EQ(err.size(), 1u) << r.err;
        EXPECT_NE(err[0].find(c.cause), std::string::npos) << r.err;
        EXPECT_EQ(directory_state(board.path()), before);
        chmod(board.path().c_str(), 0700);
    }
}

// The operator is the notice's sender and stands in its text and the log:
// only a name a call could give the door is taken (not empty, at most 35
// bytes in GB2312, whole characters only); any other is refused on one
// line, and nothing changes.  A name that is taken is the sender byte for
// byte.
TEST(AdminSet, OperatorNameAsACallCouldGiveIt)
{
    const struct {
        const char *what;
        std::string name;
        const char *cause;   // null: taken
    } cases[] = {
        {"an ASCII name", "Sysop", nullptr},
        {"35 bytes", std::string(35, 'A'), nullptr},
        {"a Chinese name", u8(u8"张三丰"), nullptr},
        {"empty", "", "operator: an empty name"},
        {"ESC", "Sys\x1b[2Jop", "operator: a control character"},
        {"a tab", "Sys\top", "operator: a control character"},
        {"DEL", "Sysop\x7f", "operator: a control character"},
        {"36 bytes", std::string(36, 'A'), "longer than 35 bytes in GB2312"},
        {"18 Chinese characters", [] {
             std::string n;
             for (int i = 0; i < 18; i++) n += u8(u8"张");
             return n;
         }(), "longer than 35 bytes in GB2312"},
        {"no GB2312 form", u8(u8"Sysop😀"), "operator: a character with no GB2312 form"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestBoard board(three_user_board(), {});
        const auto before = directory_state(board.path());
        AdminRun r = run_admin(board.path(), {"set", "Tom", "20", "--operator", c.name});
        if (c.cause) {
            EXPECT_EQ(r.status, 1);
            const std::vector<std::string> err = split_lines(r.err);
            EXPECT_TRUE(err.size() == 1 && err[0].find(c.cause) != std::string::npos) << r.err;
            EXPECT_EQ(directory_state(board.path()), before);
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<JamMessage> base = read_jam_base(board.file("NOTICES"));
        EXPECT_TRUE(base.size() == 1 && base[0].sub(2) == (c.name == u8(u8"张三丰") ? "张三丰" : c.name));
    }
}

// An intent record an earlier run on this node left is settled first, as
// the door's start settles it; one that is no intent record of the door is
// left as it is, and nothing is changed.
TEST(AdminSet, LeftIntentSettledOrRefused)
{
    TestBoard board(three_user_board(), {});
    std::ofstream(board.file("LEVELINT.1")) << "not an intent record\n";
    chmod(board.file("LEVELINT.1").c_str(), 0600);
    const std::string users = read_file(board.file("USERS.BBS"));
    const std::string index = read_file(board.file("NOTICES.jdx"));
    AdminRun r = run_admin(board.path(), {"set", "Tom", "20", "--operator", "Sysop"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zevozivu-admin: LEVELINT.1, left by an earlier run, could not be settled (see "
                     "the log): nothing changed\n");
    EXPECT_EQ(read_file(board.file("USERS.BBS")), users);
    EXPECT_EQ(read_file(board.file("NOTICES.jdx")), index);
    EXPECT_EQ(read_file(board.file("LEVELINT.1")), "not an intent record\n");
    std::vector<std::string> log = log_entries(board.file("ZEVOZIVU.LOG"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "LEVELINT.1 is no intent record of this door: left as it is");
}

}  // namespace
