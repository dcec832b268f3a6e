// The door run as a board runs it, on the local console and for a caller:
// the fixed main screen cell by cell, paging with the cursor keys, the ways
// out at start-up, the search and the protected users.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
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

// The first bytes of name that fill at most 18 columns without splitting a
// GB2312 pair: what the table's name column shows.
std::string name_column(const std::string &name)
{
    size_t at = 0;
    while (at < name.size()) {
        size_t width = (uint8_t)name[at] >= 0x80 ? 2 : 1;
        if (at + width > 18) break;
        at += width;
    }
    return name.substr(0, at);
}

// The displayed line of a row text: the number, two spaces, and the text
// padded to 55 columns, so every line ends in column 59.
std::string displayed_line(int row, const std::string &text)
{
    char line[160];
    snprintf(line, sizeof line, "%2d  %-55s", row, text.c_str());
    return line;
}

// The displayed line of a user row as the table shows it.
std::string table_line(int row, const BoardUser &u)
{
    char text[128];
    snprintf(text, sizeof text, "%c%-18s%c%5ld %5u %7ld %7ld %5u", u.no_calls == 1 ? '+' : ' ',
             name_column(u.name).c_str(), u.sex == 2 ? '*' : ' ', (long)u.no_calls,
             (unsigned)u.msgs_posted, (long)u.uploads_k, (long)u.credit, (unsigned)u.security);
    return displayed_line(row, std::string(text).substr(0, 55));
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
        EXPECT_EQ(s.text(3 + r, 1, 59), table_line(r, users[r])) << r;
        EXPECT_TRUE(row_attr(s, 3 + r, 1, 57, r == 0 ? attr(14, 0) : attr(14, 2))) << r;
    }
    // The long name is cut to its column; the line ends in column 59,
    // short of the panel.
    EXPECT_EQ(s.text(7, 1, 59), " 4   " + std::string(18, 'W') + "   104     4    1004      54    14  ");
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
    EXPECT_EQ(screen().text(3, 1, 59), table_line(0, users[0]));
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
    EXPECT_EQ(screen().text(3, 1, 59), table_line(0, users[18]));
    EXPECT_EQ(screen().text(20, 1, 59), table_line(17, users[35]));

    keys(RIGHT);
    EXPECT_EQ(screen().text(6, 1, 59), table_line(3, users[39]));
    for (int r = 4; r < 18; r++) EXPECT_EQ(screen().text(3 + r, 1, 59), displayed_line(r, END_MARKER)) << r;
    keys(DOWN + DOWN + DOWN + DOWN + DOWN);
    EXPECT_EQ(bar_row(), 6) << "Down stops on the last user";
    keys(RIGHT);
    EXPECT_EQ(bar_row(), 6) << "Right on the last page does nothing";
    EXPECT_EQ(screen().text(6, 1, 59), table_line(3, users[39]));

    keys(LEFT);
    EXPECT_EQ(bar_row(), 3);
    EXPECT_EQ(screen().text(3, 1, 59), table_line(0, users[18]));
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

// A page of long names and wide numbers, then pages of short rows, end
// markers and blank rows drawn over it, paged both ways: every line covers
// all 59 columns, so nothing of the page before stays, and every number
// stands under its heading.
TEST_P(Door, EveryRowCoversWhatTheLastPageDrew)
{
    std::vector<BoardUser> users = numbered(38);   // pages of 18, 18 and 2
    std::string gb17;
    for (int i = 0; i < 17; i++) gb17 += "梁";
    users[4].name = "A" + gb17;                     // 35 bytes
    users[4].no_calls = 123456789;                  // a row wider than 55 bytes,
    users[4].security = 65535;                      // cut inside the level
    users[5].name = gb17 + "B";                     // 35 bytes, the cut on a pair
    users[22].name = "梁朝伟";
    users[22].security = 50;
    start(users);

    auto expect_page = [&](int first, const char *when) {
        for (int r = 0; r < 18; r++) {
            std::string want = first + r < (int)users.size() ? table_line(r, users[first + r])
                                                             : displayed_line(r, END_MARKER);
            EXPECT_EQ(screen().text(3 + r, 1, 59), want) << when << " row " << r;
        }
    };
    EXPECT_EQ(screen().text(7, 1, 59),
              " 4   A" + gb17.substr(0, 16) + "  123456789     4    1004      54 655")
        << "the name cut to 17 bytes and padded; the row cut at 55";
    EXPECT_EQ(screen().text(8, 5, 59), " " + gb17.substr(0, 18) + "   105     5    1005      55    15  ");
    // The level stays under "[级别]", columns 52 to 57.
    EXPECT_EQ(screen().text(8, 53, 57), "   15");

    keys(RIGHT);
    expect_page(18, "page 1");
    EXPECT_EQ(screen().text(7, 53, 59), "   50  ") << "梁朝伟's level, nothing behind it";
    keys(RIGHT);
    expect_page(36, "page 2");
    keys(LEFT);
    expect_page(18, "back on page 1");
    keys(LEFT);
    expect_page(0, "back on page 0");

    // Blank rows: the file loses records while the door runs, and the
    // previous page loads short.
    keys(RIGHT + RIGHT);
    ASSERT_EQ(truncate(dir.file("USERS.BBS").c_str(), 21 * 1016), 0);
    keys(LEFT);
    for (int r = 0; r < 18; r++) {
        std::string want = r < 3 ? table_line(r, users[18 + r]) : displayed_line(r, std::string(55, ' '));
        EXPECT_EQ(screen().text(3 + r, 1, 59), want) << "short page row " << r;
    }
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
    auto first_row_is = [&](int user) { return screen().text(3, 1, 59) == table_line(0, users[user]); };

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
    EXPECT_EQ(screen().text(20, 1, 59), table_line(17, users[17]));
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
    EXPECT_EQ(screen().text(20, 1, 59), table_line(17, users[35]));
    keys(RIGHT);
    EXPECT_EQ(screen().text(3, 1, 59), table_line(0, users[18])) << "no page from a fragment";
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
    ASSERT_TRUE(write_door_cfg(dir.file("door.cfg"), "C:\\RA\\NOSUCH.BBS", "NOTICES", "o", "a"));
    start_only();
    ASSERT_TRUE(run.wait_for_text("不能找到 或 不能打开该文件 ...")) << screen().dump();
    EXPECT_FALSE(screen().contains(HEADER)) << "nothing drawn before the message";
    // The line under it names the file as it was tried and why it failed,
    // on the sysop's screen and in the log; the caller gets the fixed text
    // alone.
    if (GetParam() == DoorSide::Local) {
        ASSERT_TRUE(run.wait_for_text("用户文件: /RA/NOSUCH.BBS: No such file or directory"))
            << screen().dump();
    }
    run.settle(300);
    if (GetParam() == DoorSide::Caller) {
        EXPECT_EQ(run.output().find("NOSUCH"), std::string::npos) << run.output();
        EXPECT_EQ(run.output().find("用户文件"), std::string::npos) << run.output();
    }
    EXPECT_EQ(run.wait_exit(300), -1) << "waits for a key";
    run.send("x");
    EXPECT_EQ(run.wait_exit(), 0);
    const std::string log = read_file(dir.file("ZEVOZIVU.LOG"));
    EXPECT_NE(log.find("  User file /RA/NOSUCH.BBS: No such file or directory\r\n"), std::string::npos) << log;
}

TEST_P(Door, UserFileRelativeOrNotConfigured)
{
    struct Case {
        const char *cfg;
        std::string line, logged;
    };
    const Case cases[] = {
        {"USERS_BBS_Name NOSUCH.BBS\r\n", "用户文件: NOSUCH.BBS (在 " + dir.path() + " 中): No such file",
         "  User file NOSUCH.BBS (in " + dir.path() + "): No such file"},
        {"JAMName NOTICES\r\n", "用户文件: 配置中没有 USERS_BBS_Name",
         "  User file: no USERS_BBS_Name in the configuration"},
        // What is missing is the configuration file: the line says so first.
        {nullptr, "配置文件: 没有找到 door.cfg (在 " + dir.path() + " 中找过), 没有用户文件",
         "  Configuration file: no door.cfg (looked in " + dir.path() + "), so no user file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cfg ? c.cfg : "no door.cfg");
        unlink(dir.file("door.cfg").c_str());
        if (c.cfg) {
            FILE *f = fopen(dir.file("door.cfg").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fputs(c.cfg, f);
            fclose(f);
        }
        DoorRun one;
        std::vector<std::string> args = {"-L", "-USERNAME", "Sysop"};
        if (GetParam() == DoorSide::Caller) args = {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"};
        ASSERT_TRUE(one.start(dir.path(), args, GetParam()));
        ASSERT_TRUE(one.wait_for_text("不能找到 或 不能打开该文件 ...")) << one.screen().dump();
        one.settle(200);
        // The line may run on into the next row: read the rows as one text.
        std::string rows = one.screen().text(2) + one.screen().text(3) + one.screen().text(4);
        // Only the fixed texts reach the caller: a path stays on the sysop's screen.
        const bool shown = GetParam() == DoorSide::Local || c.line.find(dir.path()) == std::string::npos;
        EXPECT_EQ(rows.find(c.line) != std::string::npos, shown) << one.screen().dump();
        if (GetParam() == DoorSide::Caller) {
            EXPECT_EQ(one.output().find(dir.path()), std::string::npos) << one.output();
        }
        one.send("x");
        EXPECT_EQ(one.wait_exit(), 0);
        EXPECT_NE(read_file(dir.file("ZEVOZIVU.LOG")).find(c.logged), std::string::npos)
            << read_file(dir.file("ZEVOZIVU.LOG"));
    }
}

// A door.cfg (named with -C as a DOS path) that names the board's files as
// the sysop typed them, in small letters with backslashes, for files and
// directories named in capitals or mixed case on disk: the user file, the
// notice base and the log are found, a notice is posted and the level
// written.
TEST_P(Door, PathsInDoorCfgAndOnTheCommandLineInAnyCase)
{
    ASSERT_EQ(mkdir(dir.file("Board").c_str(), 0755), 0);
    ASSERT_TRUE(write_board(dir.file("Board"), three_user_board()));
    ASSERT_EQ(mkdir(dir.file("Board/Logs").c_str(), 0755), 0);
    ASSERT_TRUE(write_door_cfg(dir.file("Board/Door.Cfg"), "board\\users.bbs", "BOARD\\notices", "o",
                               "1:2/3"));
    {
        std::ofstream cfg(dir.file("Board/Door.Cfg"), std::ios::app);
        cfg << "LogFileName board\\logs\\zevozivu.log\r\n";
    }
    unlink(dir.file("Board/door.cfg").c_str());
    std::vector<std::string> args = {"-C", "BOARD\\DOOR.CFG", "-L", "-USERNAME", "Sysop"};
    if (GetParam() == DoorSide::Caller)
        args = {"-C", "BOARD\\DOOR.CFG", "-B", "38400", "-P", "0", "-USERNAME", "Sysop"};
    ASSERT_TRUE(run.start(dir.path(), args, GetParam()));
    ASSERT_TRUE(run.wait_for_text(MENU)) << screen().dump();
    run.settle(300);
    EXPECT_FALSE(screen().row_contains(22, "===>")) << "the notice base was found\n" << screen().dump();
    keys(DOWN + DOWN + "\r");   // Tom
    keys("42\r");
    run.send("ok\r");
    ASSERT_TRUE(run.wait_until([&] { return screen().row_contains(22, "===> OK, 通知信号为1"); }))
        << screen().dump();
    run.settle(200);
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(read_file(dir.file("Board/NOTICES.jdx")).size(), 8u) << "one index record";
    const std::string after = read_user_record(dir.file("Board/USERS.BBS"), 2);
    EXPECT_EQ((uint8_t)after.at(450), 42);
    EXPECT_NE(read_file(dir.file("Board/Logs/zevozivu.log")).find("Level of Tom 10 -> 42, notice 1"),
              std::string::npos);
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

/* ==== The user data box ==== */

// The data box stays within columns 60 to 80: a name longer than fits
// behind its label runs on in the next row, cut on a character boundary,
// and nothing reaches the table.
TEST_P(Door, DataBoxNameStaysInThePanel)
{
    std::string gb17;
    for (int i = 0; i < 17; i++) gb17 += "梁";
    std::vector<BoardUser> users = numbered(12);
    users[1].name = gb17 + "B";   // 35 bytes
    users[1].credit = -7;
    users[2].name = "Tom";
    start(users);
    struct Case {
        int row;
        std::vector<std::string> panel;   // rows 10 on, columns 60 to 80
    };
    const Case cases[] = {
        {1, {"用户名:" + gb17.substr(0, 14), gb17.substr(14) + "B", "级  别:11", "信用点:-7"}},
        {2, {"用户名:Tom", "级  别:12", "信用点:52"}},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < c.row; i++) run.send(DOWN);
        keys("\r", 300);
        for (size_t i = 0; i < c.panel.size(); i++) {
            std::string want = c.panel[i];
            want.resize(21, ' ');
            EXPECT_EQ(screen().text(10 + (int)i, 60, 80), want) << c.row << " panel row " << i;
        }
        for (int r = 0; r < 12; r++)
            EXPECT_EQ(screen().text(3 + r, 1, 59), table_line(r, users[r]))
                << c.row << " table row " << r << "\n" << screen().dump();
        keys("\x1b", 300);   // no new level
        for (int i = 0; i < c.row; i++) run.send(UP);
    }
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

/* ==== Empty input fields ==== */

// The search, level and reason fields show their empty positions as '_' in
// the field's colour (light green on blue), one character per position, on
// the local screen and the caller's alike.
TEST_P(Door, EmptyFieldsShowStandAloneBlanks)
{
    start(numbered(5));
    struct Field {
        const char *keys;   // what opens the field (after the previous one)
        int row, col, length;
    };
    const Field fields[] = {{"*", 6, 60, 20}, {"\x1b\r", 15, 62, 6}, {"20\r", 22, 10, 35}};
    for (const Field &f : fields) {
        keys(f.keys, 300);
        EXPECT_EQ(screen().text(f.row, f.col, f.col + f.length - 1), std::string(f.length, '_'))
            << f.row << "\n" << screen().dump();
        EXPECT_TRUE(row_attr(screen(), f.row, f.col, f.col + f.length - 1, 26)) << f.row;
        EXPECT_NE(screen().cell(f.row, f.col + f.length).ch, '_') << "the field ends at its length";
    }
    keys("\x1b", 300);   // the reason left empty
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

// A protected name too long for the side panel runs on in the next row, cut
// on a character boundary, and the table keeps every row.
TEST_P(Door, LongProtectedNameStaysInThePanel)
{
    std::string gb17;
    for (int i = 0; i < 17; i++) gb17 += "梁";
    std::vector<BoardUser> users = numbered(5);
    users[1].name = "B" + gb17;   // 35 bytes
    start(users, {users[1].name});

    run.send(DOWN);
    keys("\r", 300);
    EXPECT_EQ(screen().text(5, 60, 80), "B" + gb17.substr(0, 20));
    EXPECT_EQ(screen().text(6, 60, 80), gb17.substr(20) + std::string(7, ' '));
    EXPECT_EQ(screen().text(7, 60, 74), PROTECTED);
    for (int r = 0; r < 5; r++)
        EXPECT_EQ(screen().text(3 + r, 1, 59), table_line(r, users[r])) << r << "\n" << screen().dump();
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
    EXPECT_EQ(screen().text(4, 1, 59), table_line(1, users[19]));
    EXPECT_EQ(screen().text(5, 5, 59), std::string(55, ' '));
    keys(DOWN + DOWN + DOWN + "\r", 300);
    EXPECT_EQ(screen().text(8, 60, 71), NOT_FOUND);
    ASSERT_TRUE(run.wait_until([&] { return !screen().contains(NOT_FOUND); }, 4000));
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(read_file(dir.file("USERS.BBS")).size(), 20u * 1016) << "nothing written";
}

/* ==== Silent mode ==== */

// -SILENT cannot blank a local call: with -L or a DORINFO file for COM0 the
// local screen is drawn and takes the sysop's keys.
TEST(DoorSilent, LocalCallKeepsItsDisplay)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        bool dorinfo;
    };
    const Case cases[] = {
        {"-L", {"-L", "-SILENT", "-USERNAME", "Sysop"}, false},
        {"DORINFO COM0", {"-SILENT"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(write_board(dir.path(), numbered(3)));
        if (c.dorinfo) {
            FILE *f = fopen(dir.file("DORINFO1.DEF").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fputs("Demo Board\r\nDICK\r\nDENNISON\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\n"
                  "SYSOP\r\n\r\nHERE\r\n1\r\n100\r\n45\r\n",
                  f);
            fclose(f);
        }
        DoorRun run;
        ASSERT_TRUE(run.start(dir.path(), c.args, DoorSide::Local));
        ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
        EXPECT_TRUE(run.screen().row_contains(3, "User 0"));
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(), 0) << "ESC from the local keyboard ends the call";
    }
}

/* ==== The end of the call ==== */

// ESC ends the call with the bar drawn in yellow on black: the caller's
// terminal is left in its own colours with the cursor on a fresh line.
TEST(DoorEnd, CallerGetsPlainColoursOnAFreshLine)
{
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), numbered(3)));
    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"},
                          DoorSide::Caller));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    run.settle(200);
    ASSERT_NE(run.screen().current_attr(), 7);
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
    run.settle(200);
    EXPECT_EQ(run.screen().current_attr(), 7);
    EXPECT_EQ(run.screen().cursor_col(), 1);
    EXPECT_EQ(run.screen().cursor_row(), 24) << "below the door's window";
    EXPECT_EQ(run.screen().text(24), std::string(80, ' '));
    EXPECT_TRUE(run.screen().row_contains(21, MENU)) << "the door's screen stays in view";
}

/* ==== A line that cannot be opened ==== */

TEST(DoorStart, SerialDeviceThatCannotBeOpenedIsNamed)
{
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), numbered(3)));
    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), {"-B", "38400", "-P", "5", "-USERNAME", "Sysop"},
                          DoorSide::Local, {"DOOR_SERIAL=" + dir.path() + "/noline%d"}));
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_NE(run.output().find("[Tessvoln之二  Quorvane]: Unable to access serial port, cannot "
                                "continue.\r\n\r\nLooked for the serial line at " + dir.path() +
                                "/noline5: No such file or directory. A board that runs its doors "
                                "on standard input and output sets DOOR_SERIAL=stdio.\r\n"
                                "Use the -HELP command line option for help, or -LOCAL for local "
                                "mode.\r\n"),
              std::string::npos)
        << run.output();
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
                                "Looked for the configuration file as D:\\CFG\\NONE.CFG, "
                                "/CFG/NONE.CFG, NONE.CFG (any case) from " + dir.path() + "\r\n"
                                "Use the -HELP command line option for help.\r\n"),
              std::string::npos)
        << run.output();
}

INSTANTIATE_TEST_SUITE_P(BothSides, Door, ::testing::Values(DoorSide::Local, DoorSide::Caller),
                         [](const ::testing::TestParamInfo<DoorSide> &info) {
                             return info.param == DoorSide::Local ? "Local" : "Caller";
                         });

}  // namespace
