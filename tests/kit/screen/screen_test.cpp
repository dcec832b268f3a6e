// The local screen's cells after sequences of od_... operations: where text
// lands, in which attribute, how it wraps and scrolls inside the window.
#include "kit/screen/encode.h"
#include "kit/odkit.h"
#include "kit/screen/output.h"
#include "kit/screen/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Sends text through the od_... output calls and then reads back the local screen's own cells,
// cursor and attribute. Each test starts from the fixture's state: ANSI mode, no pending error, a
// reset screen and a sink that drops the encoded bytes. Text wraps and scrolls in rows 1 to 23;
// the tests fill rows 24 and 25 with screen_write_cells, to show that the other calls leave them
// alone. Expected attributes are background times 16 plus foreground, so colours 14 on 1 give
// 0x1E.
const char kBanner[] = " ==== Tessvoln(2)  Quorvane  ==== ( v 1.1  版 ) ==== Tessvoln(2)  Quorvane  ==== ";

// Both ends are inclusive. A cell holds one byte, so a GB2312 character comes back as two
// neighbouring cells and compares equal to its literal.
std::string screen_text(int row, int from, int to)
{
    std::string s;
    for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(screen_cell(row, c).ch));
    return s;
}

class Screen : public ::testing::Test {
protected:
    void SetUp() override
    {
        output_configure(ENCODE_ANSI, true);
        // od_control is shared by all tests, so an error left by one would otherwise reach the
        // checks of the next.
        od_control.od_error = ERR_NONE;
        encode_set_sink([](const void *, size_t) {});
        encode_start(ENCODE_ANSI);
        screen_reset();
    }
};

TEST_F(Screen, BannerOf81ColumnsPutsItsLastSpaceOnRow2)
{
    ASSERT_EQ(std::strlen(kBanner), 81u);   // 80 ASCII columns and one GB2312 pair
    od_clr_scr();
    od_set_color(14, 1);
    od_set_cursor(1, 1);
    od_printf("%s", kBanner);
    // The first 80 bytes fill row 1; the 81st wraps to row 2 in the same colour and leaves the
    // cursor at column 2.
    EXPECT_EQ(screen_text(1, 1, 80), std::string(kBanner, 80));
    EXPECT_EQ(screen_cell(1, 80).attr, 0x1E);
    EXPECT_EQ(screen_cell(2, 1).ch, ' ');
    EXPECT_EQ(screen_cell(2, 1).attr, 0x1E);
    EXPECT_EQ(screen_cursor_row(), 2);
    EXPECT_EQ(screen_cursor_col(), 2);

    // The column header then overwrites that space.
    od_set_cursor(2, 1);
    od_set_color(1, 7);
    od_printf("%s", "[NO][   用 户 IＤ   ]");
    EXPECT_EQ(screen_cell(2, 1).ch, '[');
    EXPECT_EQ(screen_cell(2, 1).attr, 0x71);
}

TEST_F(Screen, GbPairsByteByByteTakeTwoCells)
{
    const char credit[] = "程序设计：Toriva";
    od_set_color(12, 0);
    od_set_cursor(19, 60);
    od_disp_str("│");
    for (const char *p = credit; *p; ++p) od_putch(*p);
    od_disp_str("│");
    // Each bar takes 2 cells, the five wide characters 10 and the Latin letters 6: 20 cells,
    // columns 60 to 79.
    EXPECT_EQ(screen_text(19, 60, 79), std::string("│") + credit + "│");
    EXPECT_EQ(screen_cell(19, 79).attr, 0x0C);
    EXPECT_EQ(screen_cursor_row(), 19);   // 20 columns from 60: column 80 is next
    EXPECT_EQ(screen_cursor_col(), 80);
}

TEST_F(Screen, TableRowsWithTheRowFormat)
{
    od_set_color(14, 2);
    for (int r = 0; r < 18; ++r) {
        od_set_cursor(3 + r, 1);
        // A line is 2 + 2 + 53 = 57 columns wide. The padding counts bytes, so the 12-byte end
        // mark fills columns 5 to 16 and 41 blanks follow up to column 57.
        od_printf("%2d  %-53s", r, r == 0 ? "+用户甲             *    5     3       0       0   10" : "＜已到尾了＞");
    }
    EXPECT_EQ(screen_text(3, 1, 4), " 0  ");
    EXPECT_EQ(screen_text(20, 1, 4), "17  ");
    EXPECT_EQ(screen_text(20, 5, 16), "＜已到尾了＞");
    EXPECT_EQ(screen_text(20, 17, 57), std::string(41, ' '));
    EXPECT_EQ(screen_cell(20, 57).attr, 0x2E);
    EXPECT_EQ(screen_cell(20, 58).ch, ' ');
    EXPECT_EQ(screen_cell(20, 58).attr, SCREEN_DEFAULT_ATTR);   // untouched
}

TEST_F(Screen, WrapsAtColumn80AndScrollsOnlyTheWindow)
{
    screen_write_cells(24, 1, "status", 6, 0x70);
    od_set_cursor(5, 79);
    od_printf("ABC");
    EXPECT_EQ(screen_text(5, 79, 80), "AB");
    EXPECT_EQ(screen_cell(6, 1).ch, 'C');

    od_set_cursor(1, 1);
    od_printf("top");
    od_set_cursor(23, 1);
    // The LF on row 23 moves the window up one row: X goes to row 22, "top" is lost from row 1,
    // and AB goes from row 5 to row 4.
    od_printf("X\r\nY");
    EXPECT_EQ(screen_text(22, 1, 1), "X");
    EXPECT_EQ(screen_text(23, 1, 1), "Y");
    EXPECT_EQ(screen_text(4, 79, 80), "AB");   // moved up with the window
    EXPECT_EQ(screen_text(24, 1, 6), "status");
    EXPECT_EQ(screen_cell(24, 1).attr, 0x70);
    EXPECT_EQ(screen_cursor_row(), 23);

    // Writing the last cell of the window scrolls it at once, as a PC does.
    od_set_cursor(23, 80);
    od_printf("Z");
    EXPECT_EQ(screen_cell(22, 80).ch, 'Z');
    EXPECT_EQ(screen_cursor_row(), 23);
    EXPECT_EQ(screen_cursor_col(), 1);
    EXPECT_EQ(screen_text(24, 1, 6), "status");
}

TEST_F(Screen, ControlBytes)
{
    // Cursor columns count from 1. After "A" the cursor is at column 2, the tab takes it to 9, B
    // lands there beyond the six columns compared, and the cursor ends at 10. After the raw LF, C
    // lands at row 6, column 3, so row 5 still reads AB.
    struct Case {
        const char *text;
        const char *row5;   // columns 1..6 of row 5 afterwards
        int cursor_row, cursor_col;
    } cases[] = {
        {"AB\bC", "AC    ", 5, 3},
        {"AB\rC", "CB    ", 5, 2},
        {"AB\nC", "AB    ", 6, 4},      // a raw LF keeps the column
        {"A\aB", "AB    ", 5, 3},       // BEL leaves no trace
        {"\bA", "A     ", 5, 2},        // BS stops at column 1
        {"A\tB", "A     ", 5, 10},      // tab to the next multiple of 8, blanks
        {"A\x1b[B", "A?[B  ", 5, 5},    // other control bytes shown as '?'
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The comparison includes cells that the text never reaches, so each case needs a blank
        // screen.
        screen_reset();
        od_set_cursor(5, 1);
        od_disp_str(c.text);
        EXPECT_EQ(screen_text(5, 1, 6), c.row5);
        EXPECT_EQ(screen_cursor_row(), c.cursor_row);
        EXPECT_EQ(screen_cursor_col(), c.cursor_col);
    }
}

TEST_F(Screen, ClearKeepsTheCurrentAttributeAndSparesTheStatusRows)
{
    screen_write_cells(25, 1, "st", 2, 0x70);
    od_set_cursor(10, 10);
    od_printf("text");
    od_set_color(15, 1);
    od_clr_scr();
    EXPECT_EQ(screen_cell(10, 10).ch, ' ');
    EXPECT_EQ(screen_cell(10, 10).attr, 0x1F);
    EXPECT_EQ(screen_cell(23, 80).attr, 0x1F);
    EXPECT_EQ(screen_text(25, 1, 2), "st");
    EXPECT_EQ(screen_cursor_row(), 1);
    EXPECT_EQ(screen_cursor_col(), 1);
    EXPECT_EQ(screen_attr(), 0x1F);
}

TEST_F(Screen, CursorOutsideTheScreenIsIgnoredAndStatusRowsAreOffLimits)
{
    od_set_cursor(7, 7);
    od_set_cursor(0, 5);
    // A bad column voids the whole move: row 5 is not taken over either, and the cursor stays at
    // 7,7.
    od_set_cursor(5, 81);
    EXPECT_EQ(od_control.od_error, ERR_PARAMETER);
    EXPECT_EQ(screen_cursor_row(), 7);
    EXPECT_EQ(screen_cursor_col(), 7);
    // Row 25 exists but lies below the window, so the row is pulled back to 23 and the column
    // kept.
    od_set_cursor(25, 3);
    EXPECT_EQ(screen_cursor_row(), 23);
    EXPECT_EQ(screen_cursor_col(), 3);
}

TEST_F(Screen, PlainCallerGetsNoCursorOrColourLocallyEither)
{
    output_configure(ENCODE_PLAIN, true);
    od_set_cursor(4, 4);
    // The move to 4,4 was dropped, so this lands at 1,1, where the reset left the cursor.
    od_printf("A");
    od_set_color(14, 1);
    EXPECT_EQ(od_control.od_error, ERR_NOGRAPHICS);
    // Cleared so that the next check can pass only if od_set_attrib reports the error itself.
    od_control.od_error = ERR_NONE;
    od_set_attrib(0x1E);
    EXPECT_EQ(od_control.od_error, ERR_NOGRAPHICS);
    od_printf("B");
    EXPECT_EQ(screen_text(1, 1, 2), "AB");
    EXPECT_EQ(screen_cell(1, 2).attr, SCREEN_DEFAULT_ATTR);

    // Clearing still clears the local screen.
    od_clr_scr();
    EXPECT_EQ(screen_cell(1, 1).ch, ' ');
}

TEST_F(Screen, PrintfCutsOverlongTextAndNeverTreatsArgumentsAsFormats)
{
    std::string long_text(3000, 'x');
    od_set_cursor(1, 1);
    od_printf("%s|%s", "%d%s%n", long_text.c_str());
    // This also proves the cut: all 3007 characters would overrun the window's 23 x 80 = 1840
    // cells and scroll this row away.
    EXPECT_EQ(screen_text(1, 1, 7), "%d%s%n|");
    EXPECT_EQ(screen_cell(2, 1).ch, 'x');
}

}  // namespace
