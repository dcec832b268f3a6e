// What a caller's client and the console meet between frames, read as a
// client that draws GB2312 pairs as wide characters (PCManX, QTerm): the
// cursor rests on a blank cell with a blank left neighbour after every
// frame (PCManX sends a cursor key twice to step over a double-byte
// character under its cursor), in an edit field where the typing goes; and
// what one typed or erased key costs on the line.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string UP = "\x1b[A", DOWN = "\x1b[B", RIGHT = "\x1b[C", LEFT = "\x1b[D";
const std::string MENU = "菜 单：";
const std::string SEARCH_PROMPT = "请输入要找用户ID:";

// A board of 40 users, Chinese names among them, so that every page has
// double-byte characters near the cursor's old places.
std::vector<BoardUser> forty_users()
{
    std::vector<BoardUser> users = demo_users();
    while (users.size() < 40) {
        BoardUser u;
        u.name = "用户" + std::to_string(users.size());
        u.security = 20;
        users.push_back(u);
    }
    return users;
}

class Client : public ::testing::TestWithParam<DoorSide> {
protected:
    void start()
    {
        ASSERT_TRUE(write_board(dir.path(), forty_users()));
        std::vector<std::string> args = {"-L", "-USERNAME", "Sysop"};
        if (GetParam() == DoorSide::Caller) args = {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"};
        run.set_double_byte_screen();
        ASSERT_TRUE(run.start(dir.path(), args, GetParam()));
        ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
        run.settle(250);
    }
    void keys(const std::string &k)
    {
        run.send(k);
        run.settle(250);
    }
    // The cursor and the cell left of it are blanks, neither a half of a
    // wide character.
    ::testing::AssertionResult cursor_rests_on_blanks(const char *after) const
    {
        const TermModel &s = run.screen();
        const int row = s.cursor_row(), col = s.cursor_col();
        auto blank = [&](int c) { return c >= 1 && s.cell(row, c).ch == ' ' && !s.in_wide_char(row, c); };
        if (blank(col) && blank(col - 1)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "after " << after << " the cursor is at " << row << ","
                                             << col << "\n" << s.dump();
    }
    TempDir dir;
    DoorRun run;
};

TEST_P(Client, CursorRestsOnBlanksAfterEveryFrame)
{
    start();
    EXPECT_TRUE(cursor_rests_on_blanks("the first screen"));
    struct Step {
        const char *what;
        std::string keys;
    } steps[] = {
        {"a page turn", RIGHT}, {"a bar move down", DOWN}, {"a second bar move", DOWN},
        {"a bar move up", UP},  {"the page turned back", LEFT}, {"the last page", RIGHT + RIGHT},
        {"the history window", "h"}, {"the history window closed", "\x1b"},
        {"the search prompt cancelled", "*\x1b"},
    };
    for (const Step &s : steps) {
        keys(s.keys);
        EXPECT_TRUE(cursor_rests_on_blanks(s.what));
    }
    // In an edit field the cursor stands where the typing goes: behind
    // the text typed so far.
    keys("*");
    ASSERT_TRUE(run.screen().row_contains(5, SEARCH_PROMPT)) << run.screen().dump();
    EXPECT_EQ(run.screen().cursor_row(), 6);
    EXPECT_EQ(run.screen().cursor_col(), 60);
    keys("ab");
    EXPECT_EQ(run.screen().cursor_row(), 6);
    EXPECT_EQ(run.screen().cursor_col(), 62);
    keys("\x1b");
    EXPECT_TRUE(cursor_rests_on_blanks("the search prompt left"));
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

// Bytes on the line for one key typed or erased at the end of the search
// text: the character (or the blank that takes its place) and a cursor
// step, where the whole rest of the field used to be sent again.
TEST(ClientLine, TypedKeyCostsFewBytes)
{
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), three_user_board()));
    DoorRun run;
    ASSERT_TRUE(run.start(dir.path(), {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"}, DoorSide::Caller));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    run.send("*");
    ASSERT_TRUE(run.wait_for_text(SEARCH_PROMPT));
    run.settle(300);
    struct Case {
        const char *key;
        size_t most;
    } cases[] = {{"a", 8}, {"b", 8}, {"张", 8}, {"\b", 12}, {"\b", 12}, {"c", 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const size_t before = run.output().size();
        run.send(c.key);
        run.settle(300);
        const size_t sent = run.output().size() - before;
        EXPECT_GT(sent, 0u);
        EXPECT_LE(sent, c.most);
    }
    EXPECT_EQ(run.screen().text(6, 60, 63), "ac__");
    run.send("\x1b");
    run.settle(200);
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothSides, Client, ::testing::Values(DoorSide::Local, DoorSide::Caller));

}  // namespace
