// The level change driven through the door as the operator uses it: the
// data box and prompts on screen, the typed level's value, the notice in the
// base and the notice file, the operator's own record, and a notice that
// cannot be written or posted leaving the record unchanged.
#include "tests/notice/jam_base_reader.h"
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string DOWN = "\x1b[B";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string OWN_OK = "-OK- 不要告诉别人! －K.TR";
const std::string FAILED = "===> 通知失败, 级别未改";

constexpr uint8_t attr(int fg, int bg) { return (uint8_t)(fg + 16 * bg); }

std::vector<BoardUser> board_users()
{
    std::vector<BoardUser> users(4);
    users[0].name = "Sysop";
    users[0].security = 255;
    users[1].name = "张伟";
    users[1].security = 50;
    users[1].credit = -12;
    users[2].name = "SYSOP";   // the operator's name in other letter case
    users[2].security = 20;
    users[3].name = "Tom";
    users[3].security = 10;
    return users;
}

class LevelChange : public ::testing::TestWithParam<DoorSide> {
protected:
    static std::vector<std::string> door_args()
    {
        if (GetParam() == DoorSide::Caller)
            return {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"};
        return {"-L", "-USERNAME", "Sysop"};
    }
    void SetUp() override
    {
        ASSERT_TRUE(write_board(dir.path(), board_users()));
        users_before = read_file(dir.file("USERS.BBS"));
        jam_before = jam_files();
    }
    void start(std::vector<std::string> args = {})
    {
        if (args.empty()) args = door_args();
        ASSERT_TRUE(run.start(dir.path(), args, GetParam()));
        ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
        run.settle(200);
    }
    void keys(const std::string &k, int quiet_ms = 250)
    {
        run.send(k);
        run.settle(quiet_ms);
    }
    // Enter on table row `row`, then the level text and Enter.
    void choose(int row, const std::string &level)
    {
        for (int i = 0; i < row; i++) run.send(DOWN);
        keys("\r");
        keys(level);
    }
    bool wait_row22(const std::string &text)
    {
        return run.wait_until([&] { return run.screen().row_contains(22, text); }, 5000);
    }
    void quit()
    {
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(), 0);
    }
    std::vector<std::string> jam_files()
    {
        std::vector<std::string> f;
        for (const char *ext : {".jhr", ".jdt", ".jdx", ".jlr"})
            f.push_back(read_file(dir.file(std::string("NOTICES") + ext)));
        return f;
    }
    uint16_t level_of(size_t index)
    {
        std::string r = read_user_record(dir.file("USERS.BBS"), index);
        return (uint16_t)((uint8_t)r.at(450) | (uint8_t)r.at(451) << 8);
    }
    // The user file differs from the one before only in the level of index.
    void expect_only_level_changed(size_t index, uint16_t level)
    {
        std::string after = read_file(dir.file("USERS.BBS"));
        ASSERT_EQ(after.size(), users_before.size());
        for (size_t i = 0; i < after.size(); i++) {
            if (i != index * 1016 + 450 && i != index * 1016 + 451) {
                ASSERT_EQ(after[i], users_before[i]) << "byte " << i;
            }
        }
        EXPECT_EQ(level_of(index), level);
    }
    bool side_panel_clear()
    {
        for (int r = 5; r <= 17; r++)
            if (run.screen().text(r, 60, 80) != std::string(21, ' ')) return false;
        return true;
    }

    TempDir dir;
    DoorRun run;
    std::string users_before;
    std::vector<std::string> jam_before;
};

// The whole flow for another user: data box, level, reason, the posted
// notice, and only the level bytes of the record changed.
TEST_P(LevelChange, NoticeToAnotherUser)
{
    start();
    run.send(DOWN);
    keys("\r");
    const TermModel &s = run.screen();
    EXPECT_EQ(s.text(7, 60, 75), "┌──────┐");
    EXPECT_EQ(s.text(8, 60, 75), "│用 户  资 料│");
    EXPECT_EQ(s.text(9, 60, 75), "└──────┘");
    for (int r = 7; r <= 9; r++) EXPECT_EQ(s.cell(r, 60).attr, attr(14, 7)) << r;
    EXPECT_EQ(s.text(10, 60, 70), "用户名:张伟");
    EXPECT_EQ(s.text(11, 60, 68), "级  别:50");
    EXPECT_EQ(s.text(12, 60, 69), "信用点:-12");
    for (int r = 10; r <= 12; r++) EXPECT_EQ(s.cell(r, 60).attr, attr(15, 0)) << r;
    EXPECT_EQ(s.text(14, 60, 69), "新的级别数");

    keys("44\r");
    EXPECT_EQ(s.text(22, 2, 9), "留言:   ") << s.dump();
    EXPECT_EQ(s.text(22, 45, 75), std::string(31, ' '));
    EXPECT_EQ(s.cell(22, 2).attr, 27);
    keys("违反站规\r");
    ASSERT_TRUE(wait_row22("===> OK, 通知信号为1")) << s.dump();
    EXPECT_EQ(s.text(22, 55, 74), "===> OK, 通知信号为1");
    ASSERT_TRUE(run.wait_until([&] { return side_panel_clear(); }, 3000)) << s.dump();
    quit();

    expect_only_level_changed(1, 44);
    std::string notice = read_file(dir.file("TEMPMSG.TMP"));
    EXPECT_NE(notice.find("执法者:Sysop "), std::string::npos) << notice;
    EXPECT_NE(notice.find("用  户:张伟 "), std::string::npos);
    EXPECT_NE(notice.find("   50 ==> 44    "), std::string::npos);
    EXPECT_NE(notice.find("降级的理由:违反站规 "), std::string::npos);
    EXPECT_NE(notice.find(std::string(kDemoOrigin) + " (" + kDemoAddress + ")"),
              std::string::npos);
    std::vector<JamMessage> base = read_jam_base(dir.file("NOTICES"));
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0].number, 1u);
    EXPECT_EQ(base[0].sub(2), "Sysop");
    EXPECT_EQ(base[0].sub(3), "张伟");
    EXPECT_EQ(base[0].sub(0), kDemoAddress);
    EXPECT_EQ(base[0].sub(6), "=== 降级通知单 === ");
    EXPECT_EQ(base[0].sub(2000), "CHRS: GB2312 2") << "the charset kludge";
    // The message text is the notice file with JAM's line ends: CR alone
    // after every line, the Origin line too; the file keeps its CR LF and
    // its last line without a line end.
    EXPECT_EQ(base[0].text, jam_text_of_notice_file(notice));
    EXPECT_EQ(base[0].text.find('\n'), std::string::npos);
    EXPECT_TRUE(notice.ends_with(std::string("(") + kDemoAddress + ")")) << notice;
}

// Typed levels: what is taken; 0 in any form changes nothing silently, and
// a value outside 1 to 255, or one that is not a whole number, changes
// nothing and says so in the side panel.
TEST_P(LevelChange, TypedLevels)
{
    start();
    enum Expect { SILENT, OUT_OF_RANGE, TAKEN };
    struct Case {
        const char *typed;
        Expect expect;
        int level;
    } cases[] = {
        {"0\r", SILENT, 0},          {"\r", SILENT, 0},           {"\x1b", SILENT, 0},
        {"300\r", OUT_OF_RANGE, 0},  {"-1\r", OUT_OF_RANGE, 0},   {"999999\r", OUT_OF_RANGE, 0},
        {"256\r", OUT_OF_RANGE, 0},  {"12.5\r", OUT_OF_RANGE, 0}, {"1.5\r", OUT_OF_RANGE, 0},
        {"255\r", TAKEN, 255},       {"+12\r", TAKEN, 12},
    };
    uint32_t posted = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<std::string> before = jam_files();
        std::string users = read_file(dir.file("USERS.BBS"));
        choose(3, c.typed);   // Tom
        if (c.expect == TAKEN) {
            keys("\r");   // empty reason
            ASSERT_TRUE(wait_row22("===> OK, 通知信号为" + std::to_string(++posted)))
                << run.screen().dump();
            run.settle(300);
            EXPECT_EQ(level_of(3), c.level);
        } else {
            if (c.expect == OUT_OF_RANGE) {
                EXPECT_EQ(run.screen().text(16, 60, 79), "< 级别只限 1 - 255 >") << run.screen().dump();
                EXPECT_FALSE(run.screen().row_contains(22, "留言")) << "no reason is asked";
            }
            ASSERT_TRUE(run.wait_until([&] { return side_panel_clear(); }, 3000));
            EXPECT_EQ(jam_files(), before);
            EXPECT_EQ(read_file(dir.file("USERS.BBS")), users);
        }
        for (int i = 0; i < 3; i++) run.send("\x1b[A");   // back to row 0
        run.settle(200);
    }
    quit();
    EXPECT_EQ(read_jam_base(dir.file("NOTICES")).size(), posted);
}

// The operator's own record: no reason, no notice file, base untouched.
TEST_P(LevelChange, OwnRecordPostsNothing)
{
    start();
    choose(0, "77\r");
    ASSERT_TRUE(wait_row22(OWN_OK)) << run.screen().dump();
    EXPECT_EQ(run.screen().text(22, 55, 79), OWN_OK);
    EXPECT_FALSE(run.screen().row_contains(22, "留言"));
    run.settle(300);
    quit();
    expect_only_level_changed(0, 77);
    EXPECT_FALSE(std::filesystem::exists(dir.file("TEMPMSG.TMP")));
    EXPECT_EQ(jam_files(), jam_before);
}

// Letter case makes another user: "SYSOP" gets a notice like anybody else.
TEST_P(LevelChange, NameInOtherCaseIsAnotherUser)
{
    start();
    choose(2, "30\r");
    ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, "留言:"); }));
    keys("\r");
    ASSERT_TRUE(wait_row22("===> OK, 通知信号为1")) << run.screen().dump();
    run.settle(300);
    quit();
    expect_only_level_changed(2, 30);
    std::vector<JamMessage> base = read_jam_base(dir.file("NOTICES"));
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0].sub(3), "SYSOP");
}

// A notice that cannot be written: the failure is shown where the message
// number would be, and neither the record nor the base changes.  (A base
// that cannot take a notice is found before the level is asked:
// notice_base_e2e_test.)
TEST_P(LevelChange, FailedNoticeLeavesTheRecord)
{
    struct Case {
        const char *what;
        void (*damage)(const TempDir &);
    } cases[] = {
        {"notice file not writable",
         [](const TempDir &d) { std::filesystem::create_directory(d.file("TEMPMSG.TMP")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        ASSERT_TRUE(write_board(d.path(), board_users()));
        c.damage(d);
        std::string users = read_file(d.file("USERS.BBS"));
        std::string jhr = read_file(d.file("NOTICES.jhr")), jdt = read_file(d.file("NOTICES.jdt"));
        DoorRun r;
        ASSERT_TRUE(r.start(d.path(), door_args(), GetParam()));
        ASSERT_TRUE(r.wait_for_text(MENU));
        r.send(DOWN + "\r");
        r.settle(250);
        r.send("99\r");
        r.settle(250);
        r.send("reason\r");
        ASSERT_TRUE(r.wait_until([&] { return r.screen().row_contains(22, FAILED); }))
            << r.screen().dump();
        EXPECT_EQ(r.screen().text(22, 55, 77), FAILED);
        EXPECT_FALSE(r.screen().contains("===> OK"));
        r.send("\x1b");   // typed during the pause: thrown away
        r.settle(2500);
        r.send("\x1b");
        EXPECT_EQ(r.wait_exit(), 0);
        EXPECT_EQ(read_file(d.file("USERS.BBS")), users);
        EXPECT_EQ(read_file(d.file("NOTICES.jhr")), jhr);
        EXPECT_EQ(read_file(d.file("NOTICES.jdt")), jdt);
    }
}

// A change shows in its page-table row at once, from the table and from the
// search: only the level column changes, in the row's own colours, and the
// selection bar stays where it was.
TEST_P(LevelChange, ChangeShownInItsRowAtOnce)
{
    start();
    const TermModel &s = run.screen();
    auto with_level = [](std::string row, const std::string &level) {
        return row.replace(52, 5, level);   // columns 53 to 57
    };

    std::string zhang = s.text(4, 1, 59);
    choose(1, "77\r");
    keys("\r");
    ASSERT_TRUE(wait_row22("===> OK, 通知信号为1")) << s.dump();
    EXPECT_EQ(s.text(4, 1, 59), with_level(zhang, "   77")) << s.dump();
    EXPECT_EQ(s.cell(4, 5).attr, attr(14, 0)) << "the bar is on this row";

    std::string tom = s.text(6, 1, 59);
    run.settle(2300);
    keys("*");
    keys("Tom\r");
    keys("33\r");
    keys("\r");
    ASSERT_TRUE(wait_row22("===> OK, 通知信号为2")) << s.dump();
    EXPECT_EQ(s.text(6, 1, 59), with_level(tom, "   33")) << s.dump();
    EXPECT_EQ(s.cell(6, 5).attr, attr(14, 2)) << "a row off the bar keeps the table colours";
    EXPECT_EQ(s.cell(4, 5).attr, attr(14, 0)) << "the bar stays on its row";
    run.settle(300);
    quit();
    EXPECT_EQ(level_of(1), 77);
    EXPECT_EQ(level_of(3), 33);
}

// The reason prompt blanks row 22 to its end: after the operator's own
// change (whose text reaches column 79) a notice's result leaves nothing
// of it behind.
TEST_P(LevelChange, ReasonPromptClearsRow22)
{
    start();
    choose(0, "77\r");
    ASSERT_TRUE(wait_row22(OWN_OK)) << run.screen().dump();
    run.settle(300);
    choose(1, "40\r");
    // Behind the reason field (columns 10 to 44) up to column 80.
    EXPECT_EQ(run.screen().text(22, 2, 9), "留言:   ");
    EXPECT_EQ(run.screen().text(22, 45, 80), std::string(36, ' ')) << run.screen().dump();
    keys("abc\r");
    ASSERT_TRUE(wait_row22("===> OK, 通知信号为1")) << run.screen().dump();
    EXPECT_EQ(run.screen().text(22, 1, 80),
              " 留言:   abc" + std::string(32 + 10, ' ') + "===> OK, 通知信号为1" + std::string(6, ' '));
    run.settle(300);
    quit();
}

// The operator's own change after another user's: row 22 holds only its
// own result, nothing of the earlier reason or message number.
TEST_P(LevelChange, OwnChangeAfterAnotherClearsRow22)
{
    start();
    choose(1, "40\r");
    keys("earlier reason\r");
    ASSERT_TRUE(wait_row22("===> OK, 通知信号为1")) << run.screen().dump();
    run.settle(300);
    run.send("\x1b[A");
    choose(0, "77\r");
    ASSERT_TRUE(wait_row22(OWN_OK)) << run.screen().dump();
    EXPECT_EQ(run.screen().text(22, 1, 80), std::string(54, ' ') + OWN_OK + " ")
        << run.screen().dump();
    run.settle(300);
    quit();
    EXPECT_EQ(level_of(0), 77);
}

// The new level of the operator's own record reaches the board through the
// door information file that the call was started with.
TEST(LevelChangeOwn, NewLevelGoesBackInTheDropFile)
{
    TempDir d;
    ASSERT_TRUE(write_board(d.path(), board_users()));
    std::string chain;
    const char *lines[] = {"1",  "Sysop", "Sysop", "",     "30",   "M",       "0",     "01/01/26",
                           "80", "25",    "100",   "1",    "1",    "1",       "0",     "3600",
                           "",   "",      "X.LOG", "0",    "1",    "Quorvane", "Sysop", "0",
                           "0",  "0",     "0",     "0",    "0",    "8N1"};
    for (const char *l : lines) chain += std::string(l) + "\r\n";
    std::ofstream(d.file("CHAIN.TXT"), std::ios::binary) << chain;
    DoorRun r;
    ASSERT_TRUE(r.start(d.path(), {}, DoorSide::Local));
    ASSERT_TRUE(r.wait_for_text(MENU)) << r.screen().dump();
    r.settle(200);
    r.send("\r");
    r.settle(250);
    r.send("77\r");
    ASSERT_TRUE(r.wait_until([&] { return r.screen().row_contains(22, OWN_OK); }))
        << r.screen().dump();
    r.settle(200);
    r.send("\x1b");
    EXPECT_EQ(r.wait_exit(), 0);
    std::string after = read_file(d.file("CHAIN.TXT"));
    size_t at = 0;
    for (int i = 0; i < 10; i++) at = after.find('\n', at) + 1;
    EXPECT_EQ(after.substr(at, after.find('\r', at) - at), "77") << after;
    EXPECT_EQ(read_user_record(d.file("USERS.BBS"), 0).at(450), 77);
}

INSTANTIATE_TEST_SUITE_P(BothSides, LevelChange,
                         ::testing::Values(DoorSide::Local, DoorSide::Caller),
                         [](const ::testing::TestParamInfo<DoorSide> &info) {
                             return info.param == DoorSide::Local ? "Local" : "Caller";
                         });

}  // namespace
