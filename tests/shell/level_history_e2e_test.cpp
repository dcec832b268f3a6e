// The level history window driven through the door on both screens: the
// notices the door posted for two users, each user's own, newest first,
// with levels, operator and reason; a user with none; paging through a long
// history; the bar over the entries and a notice shown whole, and the list
// given back; a damaged or missing base said in the window; hostile bytes
// in a notice never reaching the terminal; the page table given back byte
// for byte; and the base files left as they were.
#include "tests/notice/jam_base_builder.h"
#include "tests/notice/jam_base_reader.h"
#include "notice/jam.h"
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string UP = "\x1b[A", DOWN = "\x1b[B", RIGHT = "\x1b[C", LEFT = "\x1b[D";
const std::string PGUP = "\x1b[5~", PGDN = "\x1b[6~";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string TITLE = "级别记录: ";
// The window covers the page table's whole width, its bar's included.
constexpr int WINDOW_COLS = 59;

constexpr uint8_t attr(int fg, int bg) { return (uint8_t)(fg + 16 * bg); }

// Sysop, 张伟 and Tom, then 李娜 and SYSOP (whose checksum is Sysop's).
std::vector<BoardUser> board_users()
{
    std::vector<BoardUser> users = three_user_board();
    users.resize(5);
    users[3].name = "李娜";
    users[3].security = 30;
    users[4].name = "SYSOP";
    users[4].security = 20;
    return users;
}

// "YYYY-MM-DD HH:MM" of a JAM date, as the window's rows show it.
std::string jam_date(uint32_t date) { return jam_date_text(date, false); }

// Notices 1 to count from "Op" to 张伟, notice i from level i to i + 1 with
// the reason "r<i>", a minute apart from 2026-01-01 00:01.
void append_numbered_notices(const std::string &jam, int count)
{
    for (int i = 1; i <= count; i++) {
        RawMessage m;
        m.to = "张伟";
        m.from = "Op";
        m.text = door_notice_text("Op", "张伟", (uint16_t)i, (uint8_t)(i + 1), "r" + std::to_string(i));
        m.date_written = 1767225600u + 60u * (uint32_t)i;
        append_raw_message(jam, m);
    }
}

// A window row as the door draws it: WINDOW_COLS columns.
std::string entry_row(uint32_t date, const std::string &old_level, const std::string &new_level,
                      const std::string &from, const std::string &reason)
{
    char line[256];
    snprintf(line, sizeof line, "%-16s %3s ==> %-3s %-10s %s", jam_date(date).c_str(),
             old_level.c_str(), new_level.c_str(), from.c_str(), reason.c_str());
    std::string s = line;
    s.resize(WINDOW_COLS, ' ');
    return s;
}

std::string padded(const std::string &s)
{
    std::string out = s;
    out.resize(WINDOW_COLS, ' ');
    return out;
}

class LevelHistory : public ::testing::TestWithParam<DoorSide> {
protected:
    std::vector<std::string> door_args()
    {
        if (GetParam() == DoorSide::Caller) return {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"};
        return {"-L", "-USERNAME", "Sysop"};
    }
    void SetUp() override { ASSERT_TRUE(write_board(dir.path(), board_users())); }
    void start()
    {
        ASSERT_TRUE(run.start(dir.path(), door_args(), GetParam()));
        ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
        run.settle(200);
    }
    void keys(const std::string &k, int quiet_ms = 250)
    {
        run.send(k);
        run.settle(quiet_ms);
    }
    // Changes the user on table row `row` to level with reason, then puts
    // the bar back on row 0.
    void change(int row, const std::string &level, const std::string &reason, int notice)
    {
        for (int i = 0; i < row; i++) run.send(DOWN);
        keys("\r");
        keys(level + "\r");
        if (notice > 0) {
            keys(reason + "\r");
            ASSERT_TRUE(run.wait_until(
                [&] { return run.screen().row_contains(22, "===> OK, 通知信号为" + std::to_string(notice)); }))
                << run.screen().dump();
        } else {
            ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, "-OK-"); }));
        }
        run.settle(300);
        for (int i = 0; i < row; i++) run.send(UP);
        run.settle(200);
    }
    // Every cell of rows 1 to 23 (rows 24 and 25 are the status line).
    std::string cells() const
    {
        std::string out;
        for (int r = 1; r <= 23; r++)
            for (int c = 1; c <= 80; c++) {
                out += (char)run.screen().cell(r, c).ch;
                out += (char)run.screen().cell(r, c).attr;
            }
        return out;
    }
    // Opens the history of table row `row` with key, waits for its title.
    void open_history(int row, const std::string &key = "h")
    {
        for (int i = 0; i < row; i++) run.send(DOWN);
        run.settle(200);
        before = cells();
        run.send(key);
        ASSERT_TRUE(run.wait_until([&] { return run.screen().text(3, 1, 10) == TITLE; }))
            << run.screen().dump();
        run.settle(200);
    }
    // Closes it with key: the screen is what it was before, cell for cell.
    void close_history(const std::string &key = "\x1b")
    {
        keys(key, 400);
        EXPECT_EQ(cells(), before) << run.screen().dump();
    }
    // The window's colours: the title row and the bar's row (0: no bar)
    // as the page table's bar, the other rows as the table.
    bool window_colours(int bar_row)
    {
        for (int c = 1; c <= WINDOW_COLS; c++) {
            if (run.screen().cell(3, c).attr != attr(14, 0)) return false;
            for (int r = 4; r <= 20; r++)
                if (run.screen().cell(r, c).attr != attr(14, r == bar_row ? 0 : 2)) return false;
        }
        return true;
    }
    void quit()
    {
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(), 0);
    }
    std::vector<std::string> base_files()
    {
        std::vector<std::string> f;
        for (const char *ext : {".jhr", ".jdt", ".jdx", ".jlr"})
            f.push_back(read_file(dir.file(std::string("NOTICES") + ext)));
        return f;
    }

    TempDir dir;
    DoorRun run;
    std::string before;
};

// Changes posted by the door for two users (and one of the operator's own,
// which posts nothing): each user's window lists exactly his own notices,
// newest first; a user without notices, and the operator, get "没有记录".
TEST_P(LevelHistory, EachUserSeesHisOwn)
{
    start();
    EXPECT_EQ(run.screen().text(2, 60, 70), "[H]级别记录");
    EXPECT_EQ(run.screen().text(21, 1, 57), MENU);
    change(1, "44", "违反站规", 1);
    change(2, "20", "升级奖励", 2);
    change(1, "60", "表现良好", 3);
    change(0, "200", "", 0);
    change(1, "30", "", 4);
    change(2, "15", "广告", 5);
    std::vector<std::string> files = base_files();
    std::vector<JamMessage> base = read_jam_base(dir.file("NOTICES"));
    ASSERT_EQ(base.size(), 5u);

    open_history(1);
    const TermModel &s = run.screen();
    // The bar's row (screen row 4) is covered to its end, by the window's
    // own bar: no piece of the table's shows beside the window.
    EXPECT_EQ(s.text(4, 58, 59), "  ");
    EXPECT_EQ(s.text(3, 1, WINDOW_COLS), padded(TITLE + "张伟").substr(0, WINDOW_COLS - 9) + "第 1/1 页")
        << s.dump();
    EXPECT_EQ(s.text(4, 1, WINDOW_COLS), entry_row(base[3].date_written, "60", "30", "Sysop", ""));
    EXPECT_EQ(s.text(5, 1, WINDOW_COLS), entry_row(base[2].date_written, "44", "60", "Sysop", "表现良好"));
    EXPECT_EQ(s.text(6, 1, WINDOW_COLS), entry_row(base[0].date_written, "50", "44", "Sysop", "违反站规"));
    for (int r = 7; r <= 20; r++) EXPECT_EQ(s.text(r, 1, WINDOW_COLS), std::string(WINDOW_COLS, ' ')) << r;
    EXPECT_TRUE(window_colours(4)) << s.dump();
    close_history();

    open_history(0, "H");   // the bar is on row 1 still
    EXPECT_EQ(s.text(3, 1, 14), TITLE + "张伟");
    close_history("H");
    keys(DOWN);

    open_history(0);
    EXPECT_EQ(s.text(3, 1, 13), TITLE + "Tom");
    EXPECT_EQ(s.text(4, 1, WINDOW_COLS), entry_row(base[4].date_written, "20", "15", "Sysop", "广告"));
    EXPECT_EQ(s.text(5, 1, WINDOW_COLS), entry_row(base[1].date_written, "10", "20", "Sysop", "升级奖励"));
    EXPECT_EQ(s.text(6, 1, WINDOW_COLS), std::string(WINDOW_COLS, ' '));
    close_history();

    for (int row : {1, 2}) {   // 李娜; then SYSOP, whose checksum is Sysop's
        open_history(row);
        EXPECT_EQ(s.text(4, 1, WINDOW_COLS), padded("没有记录")) << s.dump();
        EXPECT_EQ(s.text(3, 1, WINDOW_COLS).find("页"), std::string::npos) << "no page without entries";
        EXPECT_TRUE(window_colours(0)) << "no bar without entries";
        keys(DOWN + "\r");   // nothing to move to, nothing to show
        EXPECT_EQ(s.text(4, 1, WINDOW_COLS), padded("没有记录")) << s.dump();
        close_history();
    }
    for (int i = 0; i < 4; i++) run.send(UP);
    open_history(0);   // Sysop: his own change posted nothing
    EXPECT_EQ(s.text(3, 1, 15), TITLE + "Sysop");
    EXPECT_EQ(s.text(4, 1, WINDOW_COLS), padded("没有记录"));
    close_history();
    quit();
    EXPECT_EQ(base_files(), files) << "looking changes nothing in the base";
}

// A long history pages by 17 from the newest with the arrows, PgUp/PgDn,
// Home and End; the keys do nothing past either end.
TEST_P(LevelHistory, PagesThroughALongHistory)
{
    append_numbered_notices(dir.file("NOTICES"), 40);
    std::vector<std::string> files = base_files();
    start();
    open_history(1);
    const TermModel &s = run.screen();
    // The bar's row (screen row 4) is covered to its end: no piece of the
    // table's bar shows beside the window.
    EXPECT_EQ(s.text(4, 58, 59), "  ");
    auto first_is = [&](int i) {
        return s.text(4, 1, WINDOW_COLS) == entry_row(1767225600u + 60u * (uint32_t)i, std::to_string(i),
                                             std::to_string(i + 1), "Op", "r" + std::to_string(i));
    };
    auto page_is = [&](int page) {
        return s.text(3, 44, WINDOW_COLS).find("第 " + std::to_string(page) + "/3 页") != std::string::npos;
    };
    EXPECT_TRUE(first_is(40) && page_is(1)) << s.dump();
    EXPECT_EQ(s.text(20, 1, WINDOW_COLS).substr(0, 16), jam_date(1767225600u + 60u * 24));
    const bool caller = GetParam() == DoorSide::Caller;
    const std::string HOME = caller ? "\x1b[1~" : "\x1b[H";
    const std::string END = caller ? "\x1b[4~" : "\x1bOF";
    struct Step {
        std::string key;
        int first, page;
    } steps[] = {{LEFT, 40, 1}, {PGUP, 40, 1}, {RIGHT, 23, 2}, {PGDN, 6, 3}, {RIGHT, 6, 3},
                 {LEFT, 23, 2}, {HOME, 40, 1}, {END, 6, 3},    {PGUP, 23, 2}, {HOME, 40, 1}};
    for (const Step &st : steps) {
        keys(st.key);
        EXPECT_TRUE(first_is(st.first) && page_is(st.page)) << st.first << "\n" << s.dump();
    }
    keys(END);
    EXPECT_EQ(s.text(9, 1, WINDOW_COLS).substr(0, 16), jam_date(1767225600u + 60u));
    for (int r = 10; r <= 20; r++) EXPECT_EQ(s.text(r, 1, WINDOW_COLS), std::string(WINDOW_COLS, ' ')) << r;
    EXPECT_TRUE(window_colours(4));
    keys("x*");   // not the window's keys: nothing happens
    EXPECT_TRUE(first_is(6) && page_is(3) && window_colours(4)) << s.dump();
    close_history();
    quit();
    EXPECT_EQ(base_files(), files);
}

// Up and Down move a bar over the entries and on across the pages' edges;
// Enter shows the notice under it whole (date and time to the second, the
// user, the operator and the reason in full, wrapped on character
// boundaries), and ESC gives the list back as it was.
TEST_P(LevelHistory, BarAndTheWholeNotice)
{
    const std::string jam = dir.file("NOTICES");
    append_numbered_notices(jam, 20);
    // The newest, from another program: a sender and a reason longer than
    // a row of the window.
    const std::string op = "The-operator-of-a-board-whose-name-runs-past-one-row-of-it";
    std::string reason;
    for (int i = 0; i < 7; i++) reason += "违反站规";   // 56 bytes
    RawMessage m;
    m.to = "张伟";
    m.from = op;
    m.text = door_notice_text(op, "张伟", 30, 9, reason);
    m.date_written = 1767225600u + 3600u + 7u;
    append_raw_message(jam, m);
    std::vector<std::string> files = base_files();

    start();
    open_history(1);
    const TermModel &s = run.screen();
    EXPECT_TRUE(window_colours(4)) << s.dump();
    keys(DOWN);
    EXPECT_TRUE(window_colours(5)) << s.dump();
    keys(UP);
    EXPECT_TRUE(window_colours(4)) << s.dump();

    const std::string list = cells();
    keys("\r", 400);
    const std::string number = "通知信号 21";
    EXPECT_EQ(s.text(3, 1, WINDOW_COLS), padded(TITLE + "张伟").substr(0, WINDOW_COLS - number.size()) + number)
        << s.dump();
    const std::string want[] = {
        "日    期: " + jam_date_text(m.date_written, true),
        "用    户: 张伟",
        "执 法 者: " + op.substr(0, WINDOW_COLS - 10),
        std::string(10, ' ') + op.substr(WINDOW_COLS - 10),
        "级别变动: 30 ==> 9",
        "降级的理由: " + reason.substr(0, WINDOW_COLS - 13),   // 23 characters, not 23.5
        std::string(12, ' ') + reason.substr(WINDOW_COLS - 13),
    };
    int row = 4;
    for (const std::string &line : want) EXPECT_EQ(s.text(row++, 1, WINDOW_COLS), padded(line)) << s.dump();
    for (; row < 20; row++) EXPECT_EQ(s.text(row, 1, WINDOW_COLS), std::string(WINDOW_COLS, ' ')) << row;
    EXPECT_EQ(s.text(20, 1, WINDOW_COLS), padded("[ESC]返回"));
    keys("hx" + DOWN);   // the list's keys do nothing here
    EXPECT_EQ(s.text(20, 1, WINDOW_COLS), padded("[ESC]返回"));
    keys("\x1b", 400);
    EXPECT_EQ(cells(), list) << "ESC gives the list back as it was\n" << s.dump();

    // Down past the page's last row turns to the next page, Up back.
    for (int i = 0; i < 16; i++) run.send(DOWN);
    run.settle(300);
    EXPECT_TRUE(window_colours(20)) << s.dump();
    keys(DOWN);
    EXPECT_NE(s.text(3, 44, WINDOW_COLS).find("第 2/2 页"), std::string::npos) << s.dump();
    EXPECT_TRUE(window_colours(4)) << s.dump();
    EXPECT_EQ(s.text(4, 1, WINDOW_COLS), entry_row(1767225600u + 60u * 4, "4", "5", "Op", "r4"));
    keys(UP);
    EXPECT_NE(s.text(3, 44, WINDOW_COLS).find("第 1/2 页"), std::string::npos) << s.dump();
    EXPECT_TRUE(window_colours(20)) << s.dump();
    keys("\r", 400);
    EXPECT_EQ(s.text(7, 1, WINDOW_COLS), padded("级别变动: 5 ==> 6")) << s.dump();
    EXPECT_EQ(s.text(8, 1, WINDOW_COLS), padded("升级的理由: r5"));
    keys("\x1b", 400);
    EXPECT_TRUE(window_colours(20)) << s.dump();
    close_history();
    quit();
    EXPECT_EQ(base_files(), files);
}

// A base the door cannot read says so in the window; the window closes as
// any other, and the files stay as they were.
TEST_P(LevelHistory, DamagedOrMissingBase)
{
    struct Case {
        const char *what;
        void (*damage)(const TempDir &);
        const char *text;
    } cases[] = {
        {"damaged", [](const TempDir &d) {
             std::ofstream(d.file("NOTICES.jhr"), std::ios::binary) << std::string(1024, 'x');
         }, "信区已损坏, 不能读取"},
        {"missing", [](const TempDir &d) { std::filesystem::remove(d.file("NOTICES.jdx")); },
         "信区不存在或不能打开"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        ASSERT_TRUE(write_board(d.path(), board_users()));
        c.damage(d);
        std::vector<std::string> files;
        for (const char *ext : {".jhr", ".jdt", ".jdx", ".jlr"})
            files.push_back(read_file(d.file(std::string("NOTICES") + ext)));
        DoorRun r;
        ASSERT_TRUE(r.start(d.path(), door_args(), GetParam()));
        ASSERT_TRUE(r.wait_for_text(MENU));
        // Start-up says for two seconds that no notice can be posted.
        ASSERT_TRUE(r.wait_until([&] { return r.screen().row_contains(22, "通知信区不能用"); }));
        ASSERT_TRUE(r.wait_until([&] { return !r.screen().row_contains(22, "通知信区不能用"); }));
        r.settle(200);
        r.send(DOWN);
        r.settle(300);
        std::string shown = r.screen().text(3, 1, 80);
        r.send("h");
        ASSERT_TRUE(r.wait_until([&] { return r.screen().row_contains(4, c.text); })) << r.screen().dump();
        EXPECT_EQ(r.screen().text(4, 1, WINDOW_COLS), padded(c.text));
        EXPECT_EQ(r.screen().text(3, 1, WINDOW_COLS), padded(TITLE + "张伟"));
        r.send("\x1b");
        r.settle(400);
        EXPECT_EQ(r.screen().text(3, 1, 80), shown);
        r.send("\x1b");
        EXPECT_EQ(r.wait_exit(), 0);
        int i = 0;
        for (const char *ext : {".jhr", ".jdt", ".jdx", ".jlr"})
            EXPECT_EQ(read_file(d.file(std::string("NOTICES") + ext)), files[i++]) << ext;
    }
}

// A notice written by another program with control bytes in its sender and
// reason: they are shown as "?", never sent to the terminal.
TEST_P(LevelHistory, ControlBytesNeverReachTheTerminal)
{
    RawMessage m;
    m.to = "张伟";
    m.from = "Ev\x1b[2Jil";
    m.text = door_notice_text("x", "张伟", 50, 1, "a\x07" "b\x9b" "5m\xb0");
    m.date_written = 1767225600u;
    append_raw_message(dir.file("NOTICES"), m);
    start();
    size_t mark = run.output().size();
    open_history(1);
    EXPECT_EQ(run.screen().text(4, 1, WINDOW_COLS), entry_row(1767225600u, "50", "1", "Ev?[2Jil", "a?b?5m?"))
        << run.screen().dump();
    std::string sent = run.output().substr(mark);
    EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(sent.find('\x07'), std::string::npos);
    EXPECT_EQ(sent.find('\x9b'), std::string::npos);
    close_history();
    quit();
}

INSTANTIATE_TEST_SUITE_P(BothSides, LevelHistory,
                         ::testing::Values(DoorSide::Local, DoorSide::Caller),
                         [](const ::testing::TestParamInfo<DoorSide> &info) {
                             return info.param == DoorSide::Local ? "Local" : "Caller";
                         });

}  // namespace
