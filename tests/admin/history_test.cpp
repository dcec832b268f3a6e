// zevozivu-admin history and recent against notices the door posted: every
// notice to one user (or the last N to anyone), newest first, one a line
// with the date to the second, the levels, the operator and the reason in
// full, tab-separated; names typed and printed in the locale's charset
// (UTF-8 converted, GB2312 passed through); one operator's alone; names
// matched byte for byte as the door matches them; hostile bytes of another
// program's message shown as "?"; a base that cannot be read refused.
#include "tests/notice/jam_base_builder.h"
#include "tests/notice/jam_base_reader.h"
#include "tests/support/admin_run.h"
#include "tests/support/board_fixture.h"
#include "tests/support/jamnntpd_reader.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string u8(const char8_t *s) { return reinterpret_cast<const char *>(s); }

class AdminHistory : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        board = new TempDir;
        std::vector<BoardUser> users = three_user_board();
        ASSERT_TRUE(write_board(board->path(), users));
        // Through the door: 张伟 lowered, Tom raised, 张伟 raised again.
        std::vector<Posted> posted = post_through_the_door(
            *board, users, {{1, "20", "违反站规"}, {2, "30", "welcome back"}, {1, "40", "表现良好"}});
        ASSERT_EQ(posted.size(), 3u);
        for (const JamMessage &m : read_jam_base(board->file("NOTICES")))
            dates.push_back(jam_date_text(m.date_written, true));
        ASSERT_EQ(dates.size(), 3u);
    }
    static void TearDownTestSuite() { delete board; }
    static TempDir *board;
    static std::vector<std::string> dates;   // of notices 1 to 3
};

TempDir *AdminHistory::board;
std::vector<std::string> AdminHistory::dates;

TEST_F(AdminHistory, EveryNoticeToOneUserInAUtf8Locale)
{
    AdminRun r = run_admin(board->path(), {"history", u8(u8"张伟")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(split_lines(r.out),
              (std::vector<std::string>{dates[2] + "\t20 ==> 40\tSysop\t" + u8(u8"表现良好"),
                                        dates[0] + "\t50 ==> 20\tSysop\t" + u8(u8"违反站规")}));
    r = run_admin(board->path(), {"history", "Tom"});
    EXPECT_EQ(r.out, dates[1] + "\t10 ==> 30\tSysop\twelcome back\n");
}

// A GB2312 locale, or none at all: the name typed and printed as GB2312.
TEST_F(AdminHistory, GbLocalePassesTheBytes)
{
    for (const char *lang : {"zh_CN.GB2312", ""}) {
        SCOPED_TRACE(lang);
        AdminRun r = run_admin(board->path(), {"history", "张伟"}, lang);   // GB2312 bytes
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(split_lines(r.out),
                  (std::vector<std::string>{dates[2] + "\t20 ==> 40\tSysop\t表现良好",
                                            dates[0] + "\t50 ==> 20\tSysop\t违反站规"}));
    }
}

TEST_F(AdminHistory, RecentNoticesToAnyone)
{
    const std::string one = dates[0] + "\t" + u8(u8"张伟") + "\t50 ==> 20\tSysop\t" + u8(u8"违反站规");
    const std::string two = dates[1] + "\tTom\t10 ==> 30\tSysop\twelcome back";
    const std::string three = dates[2] + "\t" + u8(u8"张伟") + "\t20 ==> 40\tSysop\t" + u8(u8"表现良好");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    } cases[] = {
        {{"recent"}, {three, two, one}},
        {{"recent", "2"}, {three, two}},
        {{"recent", "1"}, {three}},
        {{"recent", "--operator", "Sysop"}, {three, two, one}},
        {{"recent", "--operator", "sysop"}, {}},   // the sender exactly
        {{"history", "Tom", "--operator", "Sysop"}, {dates[1] + "\t10 ==> 30\tSysop\twelcome back"}},
        {{"history", "Tom", "--operator=Other"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        AdminRun r = run_admin(board->path(), c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(split_lines(r.out), c.lines);
    }
}

// Names match byte for byte as USERS.BBS stores them: the index checksum
// folds the letter case, the door does not.  No notice is no fault, but
// standard error says so.
TEST_F(AdminHistory, NamesMatchExactly)
{
    for (const char *name : {"TOM", "tom", "To", "李娜"}) {
        SCOPED_TRACE(name);
        AdminRun r = run_admin(board->path(), {"history", name}, "zh_CN.GB2312");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("zevozivu-admin: no notice to ") + name +
                             " (names match as USERS.BBS stores them)\n");
    }
    // A name that cannot be a user's: refused, not looked for.
    AdminRun r = run_admin(board->path(), {"history", std::string(36, 'x')});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("longer than 35 bytes in GB2312"), std::string::npos) << r.err;
    r = run_admin(board->path(), {"history", u8(u8"Zoë")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zevozivu-admin: user name: a character with no GB2312 form, or too long\n");
}

// Another program's notice with control bytes and an 8-bit CSI in its
// sender and reason: printed as "?", never raw; a message that is no
// notice of this door is not listed.
TEST(AdminHistoryHostile, ControlBytesNeverReachTheTerminal)
{
    TestBoard board(three_user_board());
    RawMessage m;
    m.to = "Tom";
    m.from = "Ev\x1b[2Jil";
    m.text = door_notice_text("x", "Tom", 50, 1, "a\x07" "b\x9b" "5m\xb0");
    m.date_written = 1767225600u;
    append_raw_message(board.file("NOTICES"), m);
    RawMessage plain = m;
    plain.text = "Hello\r";
    append_raw_message(board.file("NOTICES"), plain);
    for (const char *lang : {"C.UTF-8", "zh_CN.GB2312"}) {
        AdminRun r = run_admin(board.path(), {"recent"}, lang);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "2026-01-01 00:00:00\tTom\t50 ==> 1\tEv?[2Jil\ta?b?5m?\n") << lang;
    }
}

// A base that cannot be read is refused, naming it.
TEST(AdminHistoryHostile, UnreadableBaseRefused)
{
    struct Case {
        const char *what;
        void (*damage)(const TestBoard &);
        const char *cause;
    } cases[] = {
        {"missing", [](const TestBoard &b) { std::filesystem::remove(b.file("NOTICES.jdx")); },
         "NOTICES: notice base missing or cannot be opened"},
        {"damaged",
         [](const TestBoard &b) {
             std::ofstream(b.file("NOTICES.jhr"), std::ios::binary) << std::string(1024, 'x');
         },
         "NOTICES: notice base damaged (no JAM base, or it changed while read)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestBoard board(three_user_board());
        c.damage(board);
        for (const char *command : {"history", "recent"}) {
            std::vector<std::string> args = {command};
            if (std::string(command) == "history") args.push_back("Tom");
            AdminRun r = run_admin(board.path(), args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("zevozivu-admin: ") + c.cause + "\n");
        }
    }
}

}  // namespace
