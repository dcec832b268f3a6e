// The test terminal model: the other tests trust it to decode what the door
// sends, so its own decoding of each code is pinned here.
#include "tests/support/term_model.h"

#include <gtest/gtest.h>

namespace {

// Feeds byte strings to a fresh TermModel and compares one cell and the cursor with what a 25 by
// 80 terminal should show. The table pins single ANSI and AVATAR codes; the later tests cover the
// delayed wrap at column 80, scrolling at row 25 and codes that arrive in pieces. A new model
// starts at row 1, column 1 with attribute 7, which many rows rely on. The byte strings are built
// from literals and end at the first zero byte, so no case can contain one.
struct Case {
    const char *name;
    std::string bytes;
    int row, col;        // a cell to look at
    char ch;
    uint8_t attr;
    int cursor_row, cursor_col;
};

TEST(TermModel, DecodesAnsiAndAvatarCodes)
{
    // ANSI and PC colours are numbered differently: 33 becomes 6 and 44 becomes 1, giving 0x16,
    // and bold adds 8 for 0x1E. Blink and a bright background share bit 7, so 104 over the default
    // 7 gives 0x97. The ANSI clear leaves the cursor where it was, while the AVATAR clear homes it
    // and sets attribute 3. In "avatar goto" the byte 0x0c is the column, 12, and must not be
    // taken for a clear.
    const Case cases[] = {
        {"plain text", "AB", 1, 2, 'B', 7, 1, 3},
        {"cup row;col", "\x1b[5;10HX", 5, 10, 'X', 7, 5, 11},
        {"cup row only", "\x1b[5HX", 5, 1, 'X', 7, 5, 2},
        {"cup col only", "\x1b[;10HX", 1, 10, 'X', 7, 1, 11},
        {"cup home", "abc\x1b[HX", 1, 1, 'X', 7, 1, 2},
        {"cup clamps", "\x1b[99;99HX", 25, 80, 'X', 7, 25, 80},
        {"cuf cub", "\x1b[3;3H\x1b[4C\x1b[DX", 3, 6, 'X', 7, 3, 7},
        {"cuu cud", "\x1b[10;1H\x1b[2A\x1b[BX", 9, 1, 'X', 7, 9, 2},
        {"sgr fg bg", "\x1b[33;44mX", 1, 1, 'X', 0x16, 1, 2},
        {"sgr bold", "\x1b[1;33;44mX", 1, 1, 'X', 0x1E, 1, 2},
        {"sgr blink", "\x1b[5;31mX", 1, 1, 'X', 0x84, 1, 2},
        {"sgr reset", "\x1b[1;33m\x1b[0mX", 1, 1, 'X', 7, 1, 2},
        {"sgr empty reset", "\x1b[1;33m\x1b[mX", 1, 1, 'X', 7, 1, 2},
        {"sgr keeps bold on colour", "\x1b[1m\x1b[34mX", 1, 1, 'X', 0x09, 1, 2},
        {"sgr bright 9x", "\x1b[94;42mX", 1, 1, 'X', 0x29, 1, 2},
        {"sgr 3x after 9x is dark", "\x1b[93m\x1b[37mX", 1, 1, 'X', 0x07, 1, 2},
        {"sgr 3x after bold stays bright", "\x1b[1;33m\x1b[37mX", 1, 1, 'X', 0x0F, 1, 2},
        {"sgr bright bg 10x", "\x1b[104mX", 1, 1, 'X', 0x97, 1, 2},
        {"sgr reverse", "\x1b[0;7mX", 1, 1, 'X', 0x70, 1, 2},
        {"ed with current background", "X\x1b[44m\x1b[2J", 1, 1, ' ', 0x17, 1, 2},
        {"el to end of line", "ABCD\x1b[1;2H\x1b[K", 1, 4, ' ', 7, 1, 2},
        {"save restore", "\x1b[4;4H\x1b[s\x1b[9;9H\x1b[uX", 4, 4, 'X', 7, 4, 5},
        {"private mode ignored", "\x1b[?25lX", 1, 1, 'X', 7, 1, 2},
        {"cr lf", "AB\r\nC", 2, 1, 'C', 7, 2, 2},
        {"bs", "AB\bC", 1, 2, 'C', 7, 1, 3},
        {"avatar attr", "\x16\x01\x1eX", 1, 1, 'X', 0x1E, 1, 2},
        {"avatar attr masks blink", "\x16\x01\x9eX", 1, 1, 'X', 0x1E, 1, 2},
        {"avatar blink on", "\x16\x01\x1e\x16\x02X", 1, 1, 'X', 0x9E, 1, 2},
        {"avatar goto", "\x16\x08\x07\x0cX", 7, 12, 'X', 7, 7, 13},
        {"avatar repeat", "\x19Z\x05", 1, 5, 'Z', 7, 1, 6},
        {"avatar clear sets cyan", "X\x0c", 1, 1, ' ', 3, 1, 1},
        {"avatar clreol", "ABC\x16\x01\x10\x16\x08\x01\x02\x16\x07", 1, 3, ' ', 0x10, 1, 2},
        {"avatar cursor moves", "\x16\x08\x05\x05\x16\x03\x16\x06X", 4, 6, 'X', 7, 4, 7},
        {"gb2312 pair two cells", "\xb0\xa1", 1, 2, '\xa1', 7, 1, 3},
    };
    for (const Case &c : cases) {
        TermModel m;
        m.feed(c.bytes);
        SCOPED_TRACE(c.name);
        // The cast matters for bytes above 0x7F: where char is signed, '\xa1' would be negative
        // and never equal the cell's 0xA1.
        EXPECT_EQ(m.cell(c.row, c.col).ch, static_cast<uint8_t>(c.ch));
        EXPECT_EQ(m.cell(c.row, c.col).attr, c.attr);
        EXPECT_EQ(m.cursor_row(), c.cursor_row);
        EXPECT_EQ(m.cursor_col(), c.cursor_col);
    }
}

// Writing column 80 leaves the cursor there; only the next printable byte
// wraps.  A CUP or CR in between cancels the wrap.
TEST(TermModel, PendingWrapAtColumn80)
{
    TermModel m;
    m.feed("\x1b[3;80HA");
    EXPECT_EQ(m.cursor_row(), 3);
    EXPECT_EQ(m.cursor_col(), 80);
    m.feed("B");
    EXPECT_EQ(m.cell(3, 80).ch, 'A');
    EXPECT_EQ(m.cell(4, 1).ch, 'B');

    TermModel cr;
    // The CR returns to column 1 of row 3, so B replaces what is there and row 4 stays blank.
    cr.feed("\x1b[3;80HA\rB");
    EXPECT_EQ(cr.cell(3, 1).ch, 'B');
    EXPECT_EQ(cr.cell(4, 1).ch, ' ');

    TermModel cup;
    cup.feed("\x1b[3;80HA\x1b[10;10HB");
    EXPECT_EQ(cup.cell(10, 10).ch, 'B');
    EXPECT_EQ(cup.cell(4, 1).ch, ' ');
}

TEST(TermModel, ScrollsAtTheBottomRow)
{
    TermModel m;
    // The LF on row 25 scrolls the whole screen: "bottom" moves to row 24 and "top" is lost. This
    // model has no protected status rows, unlike the local screen.
    m.feed("top\x1b[25;1Hbottom\n");
    EXPECT_EQ(m.text(24, 1, 6), "bottom");
    EXPECT_EQ(m.text(1, 1, 3), "   ");
    EXPECT_EQ(m.cursor_row(), 25);

    TermModel wrap;   // the last cell wraps only when more text follows
    // X waits in the corner cell without scrolling; Y then moves it to row 24 and lands at row 25,
    // column 1.
    wrap.feed("\x1b[25;80HXY");
    EXPECT_EQ(wrap.cell(24, 80).ch, 'X');
    EXPECT_EQ(wrap.cell(25, 1).ch, 'Y');
}

TEST(TermModel, SequencesSplitAcrossFeeds)
{
    TermModel m;
    const std::string bytes = "\x1b[12;34H\x1b[1;31m\x16\x08\x02\x03\x19Q\x03";
    // One byte per call, so the model must keep a half-read code, its parameters and the AVATAR
    // repeat character between feeds.
    for (char b : bytes) m.feed(&b, 1);
    EXPECT_EQ(m.text(2, 3, 5), "QQQ");
    EXPECT_EQ(m.cell(2, 3).attr, 0x0C);
    EXPECT_TRUE(m.row_contains(2, "QQQ"));
    EXPECT_TRUE(m.contains("QQ"));
    // Together with the checks above, this shows that the repeat count of 3 gave exactly three in
    // a row.
    EXPECT_FALSE(m.contains("QQQQ"));
}

}  // namespace
