// The chat line in-process: word wrap and Backspace on the window's last
// row, where writing column 80 scrolls the window before the wrap or the
// Backspace comes, and the caller's terminal fed with what was sent showing
// the same rows as the local screen.
#include "kit/call/chat.h"
#include "kit/screen/cursor_rest.h"
#include "kit/screen/encode.h"
#include "kit/odkit.h"
#include "kit/screen/output.h"
#include "kit/screen/screen.h"
#include "tests/support/term_model.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string sent;
void capture(const void *data, size_t length) { sent.append(static_cast<const char *>(data), length); }

std::string local_row(int row)
{
    std::string text;
    for (int col = 1; col <= SCREEN_COLS; col++) text += static_cast<char>(screen_cell(row, col).ch);
    return text;
}

class Chat : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen_reset();
        sent.clear();
        encode_set_sink(capture);
        output_configure(ENCODE_ANSI, true);   // the caller takes clear-screen codes
        chat_set_colours(0x0C, 0x0F);
        cursor_rest_hold();   // as the chat holds it: where the next character goes
        chat_begin_for_test();
    }
    void TearDown() override
    {
        cursor_rest_release();
        encode_set_sink(nullptr);
    }
    void type(bool remote, const std::string &text)
    {
        for (unsigned char b : text) ASSERT_TRUE(chat_key(remote, b));
    }
    // Down to the window's last row.
    void to_last_row()
    {
        for (int row = screen_cursor_row(); row < SCREEN_WINDOW_BOTTOM; row++) type(false, "\r");
        ASSERT_EQ(screen_cursor_row(), SCREEN_WINDOW_BOTTOM);
    }
    // The caller's terminal shows the local window.
    void expect_caller_sees_local()
    {
        od_flush_output();
        TermModel caller;
        caller.feed(sent);
        for (int row = 1; row <= SCREEN_WINDOW_BOTTOM; row++)
            EXPECT_EQ(caller.text(row), local_row(row)) << row << "\n" << caller.dump();
        EXPECT_EQ(caller.cursor_row(), screen_cursor_row());
        EXPECT_EQ(caller.cursor_col(), screen_cursor_col());
    }
};

const std::string FIFTEEN_WORDS = "word word word word word word word word word word word word word word word ";

TEST_F(Chat, WordWrapOnTheLastRowAfterTheWindowScrolled)
{
    to_last_row();
    type(true, FIFTEEN_WORDS + "wrapped");
    EXPECT_EQ(local_row(22), FIFTEEN_WORDS.substr(0, 74) + std::string(6, ' '));
    EXPECT_EQ(local_row(23).substr(0, 8), "wrapped ");
    EXPECT_EQ(screen_cell(23, 1).attr, 0x0F);
    EXPECT_EQ(screen_cursor_row(), 23);
    EXPECT_EQ(screen_cursor_col(), 8);
    expect_caller_sees_local();
}

TEST_F(Chat, BackspaceOnAFullLastRowTakesBackItsLastCharacter)
{
    struct Case {
        const char *name;
        std::string text;     // fills the last row to column 80
        std::string kept;     // columns 79 and 80 after one Backspace
    };
    const Case cases[] = {
        {"ASCII", std::string(80, 'x'), "x "},
        {"GB2312 at 79-80", std::string(78, 'x') + "汉", "  "},
    };
    for (const Case &c : cases) {
        SetUp();
        to_last_row();
        type(false, c.text);
        ASSERT_EQ(screen_cursor_col(), 1) << c.name;   // the row is full, the window scrolled
        type(false, "\x7f");
        EXPECT_EQ(local_row(22).substr(78), c.kept) << c.name;
        EXPECT_EQ(local_row(22).substr(0, 78), std::string(78, 'x')) << c.name;
        EXPECT_EQ(screen_cursor_row(), 22) << c.name;
        type(false, "!");
        EXPECT_EQ(screen_cell(22, c.kept == "x " ? 80 : 79).ch, '!') << c.name;
        expect_caller_sees_local();
    }
}

// A first half without its second, from either side, is dropped; the two
// sides' halves never pair up with each other.
TEST_F(Chat, HalvesOfCharactersStayWithTheirSide)
{
    const std::string han = "汉";
    type(false, han.substr(0, 1));
    type(true, han.substr(0, 1));
    type(false, han.substr(1, 1));
    type(true, "a");
    type(true, han);
    EXPECT_EQ(local_row(3).substr(0, 6), han + "a" + han + " ");
    EXPECT_EQ(screen_cell(3, 1).attr, 0x0C);
    EXPECT_EQ(screen_cell(3, 3).attr, 0x0F);
    EXPECT_FALSE(chat_key(false, 27));
    EXPECT_TRUE(chat_key(true, 27));
}

}  // namespace
