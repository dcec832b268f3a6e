// The door run as a board runs it, on the local console and for a caller:
// the fixed main screen cell by cell, paging with the cursor keys, the ways
// out at start-up, the search and the protected users.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string UP = "\x1b[A", DOWN = "\x1b[B", RIGHT = "\x1b[C", LEFT = "\x1b[D";
const std::string BANNER =
    " ==== Tessvoln(2)  Quorvane  ==== ( v 1.1  版 ) ==== Tessvoln(2)  Quorvane  ==== ";
const std::string HEADER = "[NO][   用 户 IＤ   ][上站数][信量][上传量][信用点][级别]";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string END_MARKER = "＜已到尾了＞";
const std::string NOT_FOUND = "< 找 不 到 >";
const std::string PROTECTED = "< 不 能 修 改 >";

constexpr uint8_t attr(int fg, int bg) { return (uint8_t)(fg + 16 * bg); }

std::vector<BoardUser> numbered(int count)
{
    std::vector<BoardUser> users;
    for (int i = 0; i < count; i++) {
        BoardUser u;
        u.name = "User " + std::to_string(i);
        u.no_calls = 100 + i;
        u.msgs_posted = (uint16_t)i;
        u.uploads_k = 1000 + i;
        u.credit = 50 + i;
        u.security = (uint16_t)(10 + i);
        users.push_back(u);
    }
    return users;
}

// The displayed line of a user row as the table shows it.
std::string table_line(int row, const BoardUser &u)
{
    char text[128];
    snprintf(text, sizeof text, "%c%-18s%c%5ld %5u %7ld %7ld %5u", u.no_calls == 1 ? '+' : ' ',
             u.name.c_str(), u.sex == 2 ? '*' : ' ', (long)u.no_calls, (unsigned)u.msgs_posted,
             (long)u.uploads_k, (long)u.credit, (unsigned)u.security);
    char line[160];
    snprintf(line, sizeof line, "%2d  %-53s", row, text);
    return line;
}

// Every cell of row from col_from to col_to has attribute a.
::testing::AssertionResult row_attr(const TermModel &s, int row, int col_from, int col_to,
                                    uint8_t a)
{
    for (int c = col_from; c <= col_to; c++) {
        if (s.cell(row, c).attr != a)
            return ::testing::AssertionFailure()
                   << "row " << row << " col " << c << " attr " << int(s.cell(row, c).attr)
                   << " want " << int(a);
    }
    return ::testing::AssertionSuccess();
}

// Each case runs on the local console and for a caller on the line.
class Door : public ::testing::TestWithParam<DoorSide> {
protected:
    // Starts the door on a board of users and waits for its first page.
    void start(const std::vector<BoardUser> &users, const std::vector<std::string> &noedit = {})
    {
        ASSERT_TRUE(write_board(dir.path(), users, noedit));
        start_only();
        ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
        run.settle(200);
    }
    void start_only()
    {
        DoorSide side = GetParam();
        std::vector<std::string> args = {"-L", "-USERNAME", "Sysop"};
        if (side == DoorSide::Caller) args = {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"};
        ASSERT_TRUE(run.start(dir.path(), args, side));
    }
    void keys(const std::string &k, int quiet_ms = 200)
    {
        run.send(k);
        run.settle(quiet_ms);
    }
    // Screen row of the selection bar: the one table row in 14 on 0.
    int bar_row() const
    {
        int found = 0;
        for (int r = 3; r <= 20; r++) {
            if (run.screen().cell(r, 5).attr == attr(14, 0)) {
                if (found) return -1;
                found = r;
            }
        }
        return found;
    }
    const TermModel &screen() const { return run.screen(); }
    TempDir dir;
    DoorRun run;
};

/* ==== Main screen ==== */

TEST_P(Door, FixedScreenAndFirstPage)
{
    std::vector<BoardUser> users = numbered(20);
    users[1].no_calls = 1;   // new user mark
    users[2].sex = 2;        // female mark
    users[4].name = std::string(35, 'W');   // a row longer than 55 bytes
    start(users);
    const TermModel &s = screen();

    EXPECT_EQ(s.text(1, 1, 80), BANNER.substr(0, 80));
    EXPECT_TRUE(row_attr(s, 1, 1, 80, attr(14, 1)));
    EXPECT_EQ(s.text(2, 1, 57), HEADER);
    EXPECT_TRUE(row_attr(s, 2, 1, 57, attr(1, 7)));
    EXPECT_EQ(s.text(3, 60, 72), "执法者：Sysop");
    EXPECT_TRUE(row_attr(s, 3, 60, 72, attr(14, 1)));

    EXPECT_EQ(s.text(18, 60, 79), "┌────────┐");
    EXPECT_EQ(s.text(19, 60, 79), "│程序设计：Toriva│");
    EXPECT_EQ(s.text(20, 60, 62), "│ ");
    EXPECT_EQ(s.text(20, 63, 77).size(), 15u);
    EXPECT_EQ(s.text(20, 78, 79), "│");
    EXPECT_EQ(s.text(21, 60, 79), "└────────┘");
    for (int r = 18; r <= 21; r++) EXPECT_TRUE(row_attr(s, r, 60, 79, attr(12, 0))) << r;
    EXPECT_EQ(s.text(21, 1, 57), MENU);
    EXPECT_TRUE(row_attr(s, 21, 1, 57, attr(11, 2)));

    for (int r = 0; r < 18; r++) {
        if (r == 4) continue;
        EXPECT_EQ(s.text(3 + r, 1, 57), table_line(r, users[r])) << r;
        EXPECT_TRUE(row_attr(s, 3 + r, 1, 57, r == 0 ? attr(14, 0) : attr(14, 2))) << r;
    }
    // The long row is cut to 55 bytes and ends in column 59, short of the panel.
    EXPECT_EQ(s.text(7, 1, 59), table_line(4, users[4]).substr(0, 59));
    EXPECT_TRUE(row_attr(s, 7, 1, 59, attr(14, 2)));
    EXPECT_NE(s.cell(7, 60).attr, attr(14, 2));
    EXPECT_EQ(s.text(4, 1, 6), " 1  +U");
    EXPECT_EQ(s.text(5, 5, 24), " User 2            *");
    EXPECT_EQ(bar_row(), 3);
    for (int r = 5; r <= 17; r++) EXPECT_EQ(s.text(r, 60, 80), std::string(21, ' ')) << r;

    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

/* ==== Paging ==== */

TEST_P(Door, SelectionBarAndPages)
{
    std::vector<BoardUser> users = numbered(40);   // pages of 18, 18 and 4
    start(users);

    keys(UP);
    EXPECT_EQ(bar_row(), 3) << "Up on row 0 does nothing";
    keys(DOWN + DOWN);
    EXPECT_EQ(bar_row(), 5);
    EXPECT_EQ(screen().text(3, 1, 57), table_line(0, users[0]));
    EXPECT_TRUE(row_attr(screen(), 3, 1, 57, attr(14, 2)));
    keys(UP);
    EXPECT_EQ(bar_row(), 4);
    for (int i = 0; i < 20; i++) run.send(DOWN);
    run.settle(300);
    EXPECT_EQ(bar_row(), 20) << "Down stops on row 17";

    keys(LEFT);
    EXPECT_EQ(bar_row(), 20) << "Left on page 0 does nothing";
    keys(RIGHT);
    EXPECT_EQ(bar_row(), 3) << "a new page puts the bar on row 0";
    EXPECT_EQ(screen().text(3, 1, 57), table_line(0, users[18]));
    EXPECT_EQ(screen().text(20, 1, 57), table_line(17, users[35]));

    keys(RIGHT);
    EXPECT_EQ(screen().text(6, 1, 57), table_line(3, users[39]));
    for (int r = 4; r < 18; r++) {
        char line[64];
        snprintf(line, sizeof line, "%2d  %-53s", r, END_MARKER.c_str());
        EXPECT_EQ(screen().text(3 + r, 1, 57), line) << r;
    }
    keys(DOWN + DOWN + DOWN + DOWN + DOWN);
    EXPECT_EQ(bar_row(), 6) << "Down stops on the last user";
    keys(RIGHT);
    EXPECT_EQ(bar_row(), 6) << "Right on the last page does nothing";
    EXPECT_EQ(screen().text(6, 1, 57), table_line(3, users[39]));

    keys(LEFT);
    EXPECT_EQ(bar_row(), 3);
    EXPECT_EQ(screen().text(3, 1, 57), table_line(0, users[18]));
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

// PgUp and PgDn turn pages as Left and Right do; Home and End go to the first
// and the last page, and do nothing on that page.  Each side sends the keys
// the way its terminals do: xterm's on the console, the Linux console's and
// PuTTY's from the caller.
TEST_P(Door, PageKeysAndFirstAndLastPage)
{
    std::vector<BoardUser> users = numbered(37);   // pages of 18, 18 and 1
    start(users);
    const bool caller = GetParam() == DoorSide::Caller;
    const std::string PGUP = "\x1b[5~", PGDN = "\x1b[6~";
    const std::string HOME = caller ? "\x1b[1~" : "\x1b[H";
    const std::string END = caller ? "\x1b[4~" : "\x1bOF";
    auto first_row_is = [&](int user) { return screen().text(3, 1, 57) == table_line(0, users[user]); };

    keys(DOWN + DOWN);
    keys(HOME);
    EXPECT_EQ(bar_row(), 5) << "Home on the first page does nothing";
    keys(PGUP);
    EXPECT_EQ(bar_row(), 5) << "PgUp on the first page does nothing";

    keys(PGDN);
    EXPECT_TRUE(first_row_is(18)) << screen().dump();
    EXPECT_EQ(bar_row(), 3);
    keys(PGUP);
    EXPECT_TRUE(first_row_is(0)) << screen().dump();

    keys(END);
    EXPECT_TRUE(first_row_is(36)) << screen().dump();
    for (int r = 1; r < 18; r++) EXPECT_TRUE(screen().row_contains(3 + r, END_MARKER)) << r;
    keys(DOWN);
    EXPECT_EQ(bar_row(), 3) << "the one user is the last";
    keys(END);
    keys(PGDN);
    EXPECT_TRUE(first_row_is(36)) << "End and PgDn on the last page do nothing";
    EXPECT_EQ(bar_row(), 3);

    keys(PGUP);
    EXPECT_TRUE(first_row_is(18)) << screen().dump();
    keys(DOWN);
    keys(HOME);
    EXPECT_TRUE(first_row_is(0)) << screen().dump();
    EXPECT_EQ(bar_row(), 3);
    EXPECT_EQ(screen().text(20, 1, 57), table_line(17, users[17]));
    keys(END + HOME + END);
    EXPECT_TRUE(first_row_is(36)) << screen().dump();
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_P(Door, FullLastPageAndTrailingFragment)
{
    std::vector<BoardUser> users = numbered(36);
    ASSERT_TRUE(write_board(dir.path(), users));
    {
        FILE *f = fopen(dir.file("USERS.BBS").c_str(), "ab");
        ASSERT_NE(f, nullptr);
        fputs(std::string(700, 'Z').c_str(), f);
        fclose(f);
    }
    start_only();
    ASSERT_TRUE(run.wait_for_text(MENU));
    keys(RIGHT);
    EXPECT_EQ(screen().text(20, 1, 57), table_line(17, users[35]));
    keys(RIGHT);
    EXPECT_EQ(screen().text(3, 1, 57), table_line(0, users[18])) << "no page from a fragment";
    EXPECT_FALSE(screen().contains(END_MARKER));
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_P(Door, ControlKeysAreNotCursorKeys)
{
    start(numbered(30));
    keys(DOWN + DOWN);
    EXPECT_EQ(bar_row(), 5);
    keys("\x05\x18\x13\x04");   // Ctrl-E, Ctrl-X, Ctrl-S, Ctrl-D stay characters
    EXPECT_EQ(bar_row(), 5);
    keys(RIGHT);
    EXPECT_EQ(bar_row(), 3);
    EXPECT_EQ(screen().text(3, 5, 12), " User 18");
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

/* ==== Ways out at start-up ==== */

TEST_P(Door, MissingUserFileMessageThenKey)
{
    ASSERT_TRUE(write_door_cfg(dir.file("door.cfg"), "NOSUCH.BBS", "NOTICES", "o", "a"));
    start_only();
    ASSERT_TRUE(run.wait_for_text("不能找到 或 不能打开该文件 ...")) << screen().dump();
    EXPECT_FALSE(screen().contains(HEADER)) << "nothing drawn before the message";
    run.settle(300);
    EXPECT_EQ(run.wait_exit(300), -1) << "waits for a key";
    run.send("x");
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_P(Door, EmptyUserFileMessageBehindHeader)
{
    ASSERT_TRUE(write_board(dir.path(), {}));
    start_only();
    ASSERT_TRUE(run.wait_for_text("没有用户   退出...")) << screen().dump();
    const TermModel &s = screen();
    EXPECT_EQ(s.text(1, 1, 80), BANNER.substr(0, 80));
    EXPECT_EQ(s.text(2, 1, 57), HEADER);
    EXPECT_EQ(s.text(19, 60, 79), "│程序设计：Toriva│");
    EXPECT_EQ(s.text(3, 1, 18), "没有用户   退出...");
    EXPECT_TRUE(row_attr(s, 3, 1, 18, attr(15, 0)));
    EXPECT_FALSE(s.contains(MENU));
    EXPECT_EQ(run.wait_exit(300), -1) << "waits for a key";
    run.send("x");
    EXPECT_EQ(run.wait_exit(), 0);
}

/* ==== Search ==== */

TEST_P(Door, SearchFindsFirstMatchingUser)
{
    std::vector<BoardUser> users = numbered(25);
    users[3].name = "Alice Brown";
    users[7].name = "张三丰";
    users[9].name = "BROWNIE";
    start(users);
    struct Case {
        std::string text;
        std::string found;
    };
    const Case cases[] = {
        {"brown", "Alice Brown"},
        {"三丰", "张三丰"},
        {"", "User 0"},
        {"user 2", "User 2"},
    };
    for (const Case &c : cases) {
        keys("*");
        EXPECT_EQ(screen().text(5, 60, 76), "请输入要找用户ID:");
        keys(c.text + "\r", 300);
        EXPECT_EQ(screen().text(6, 60, 60 + (int)c.text.size() - 1), c.text);
        EXPECT_TRUE(screen().row_contains(10, c.found)) << c.text << "\n" << screen().dump();
        keys("\x1b", 300);   // cancel the new level: nothing changes
        for (int r = 5; r <= 17; r++)
            EXPECT_EQ(screen().text(r, 60, 80), std::string(21, ' ')) << c.text << " row " << r;
    }
    EXPECT_EQ(bar_row(), 3) << "the table is not changed by a search";
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_P(Door, SearchThatFindsNothing)
{
    start(numbered(5));
    keys("*nobody\r", 300);
    EXPECT_EQ(screen().text(8, 60, 71), NOT_FOUND);
    EXPECT_TRUE(row_attr(screen(), 8, 60, 71, attr(14, 0)));
    run.send(DOWN);   // typed during the pause: thrown away
    ASSERT_TRUE(run.wait_until([&] { return !screen().contains(NOT_FOUND); }, 4000));
    run.settle(300);
    for (int r = 5; r <= 17; r++) EXPECT_EQ(screen().text(r, 60, 80), std::string(21, ' ')) << r;
    EXPECT_EQ(bar_row(), 3);
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST_P(Door, EscCancelsOnlyTheSearchPrompt)
{
    start(numbered(5));
    keys("*ab");
    keys("\x1b", 300);
    EXPECT_EQ(screen().text(5, 60, 80), std::string(21, ' '));
    EXPECT_EQ(screen().text(6, 60, 80), std::string(21, ' '));
    EXPECT_EQ(run.wait_exit(200), -1) << "the door still runs";
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

/* ==== Protected users ==== */

TEST_P(Door, ProtectedUserFromTableAndFromSearch)
{
    std::vector<BoardUser> users = numbered(10);
    users[2].name = "Guarded One";
    start(users, {"guarded one"});

    keys(DOWN + DOWN + "\r", 300);
    EXPECT_EQ(screen().text(5, 60, 70), "Guarded One");
    EXPECT_EQ(screen().text(6, 60, 74), PROTECTED);
    EXPECT_TRUE(row_attr(screen(), 6, 60, 74, attr(14, 0)));
    ASSERT_TRUE(run.wait_until([&] { return !screen().contains(PROTECTED); }, 4000));

    keys("*guard\r", 300);
    EXPECT_EQ(screen().text(5, 60, 76), "请输入要找用户ID:");
    EXPECT_EQ(screen().text(8, 60, 70), "Guarded One");
    EXPECT_EQ(screen().text(9, 60, 74), PROTECTED);
    ASSERT_TRUE(run.wait_until([&] { return !screen().contains(PROTECTED); }, 4000));
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

/* ==== A user file that became shorter ==== */

TEST_P(Door, EnterOnRecordThatNoLongerExists)
{
    std::vector<BoardUser> users = numbered(40);
    start(users);
    keys(RIGHT + RIGHT);
    ASSERT_EQ(truncate(dir.file("USERS.BBS").c_str(), 20 * 1016), 0);
    keys(LEFT);   // page 1 now holds two users and blank rows
    EXPECT_EQ(screen().text(4, 1, 57), table_line(1, users[19]));
    EXPECT_EQ(screen().text(5, 5, 59), std::string(55, ' '));
    keys(DOWN + DOWN + DOWN + "\r", 300);
    EXPECT_EQ(screen().text(8, 60, 71), NOT_FOUND);
    ASSERT_TRUE(run.wait_until([&] { return !screen().contains(NOT_FOUND); }, 4000));
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(read_file(dir.file("USERS.BBS")).size(), 20u * 1016) << "nothing written";
}

/* ==== The configuration file named with -C ==== */

TEST(DoorConfig, NamedFileFoundAsBareNameInStartDirectory)
{
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), numbered(3)));
    ASSERT_EQ(rename(dir.file("door.cfg").c_str(), dir.file("UP.CFG").c_str()), 0);
    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), {"-C", "D:\\CFG\\UP.CFG", "-B", "38400", "-P", "0"},
                          DoorSide::Caller));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    EXPECT_TRUE(run.screen().row_contains(3, "User 0"));
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

TEST(DoorConfig, NamedFileMissingEndsWithReport)
{
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), numbered(3)));
    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), {"-C", "D:\\CFG\\NONE.CFG", "-L"}, DoorSide::Local));
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_NE(run.output().find("[Tessvoln之二  Quorvane]: Unable to access configuration file.\r\n"
                                "Use the -HELP command line option for help, or -LOCAL for local "
                                "mode.\r\n"),
              std::string::npos)
        << run.output();
}

INSTANTIATE_TEST_SUITE_P(BothSides, Door, ::testing::Values(DoorSide::Local, DoorSide::Caller),
                         [](const ::testing::TestParamInfo<DoorSide> &info) {
                             return info.param == DoorSide::Local ? "Local" : "Caller";
                         });

}  // namespace
