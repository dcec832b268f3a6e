// The local terminal's character set and the drawing of the local screen:
// GB bytes passed through, or UTF-8 with every GB2312 character filling
// exactly the two columns it has on the PC screen; and the cell the cursor
// rests on between frames.
#include "kit/line/charset.h"
#include "kit/screen/cell_utf8.h"
#include "kit/screen/cursor_rest.h"
#include "kit/screen/screen.h"
#include "kit/screen/terminal.h"
#include "tests/support/term_model.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

std::string u8(const char8_t *s) { return reinterpret_cast<const char *>(s); }

TEST(Charset, FromTheLocaleVariables)
{
    struct Case {
        const char *lc_all, *lc_ctype, *lang;
        TerminalCharset expected;
    } cases[] = {
        {"zh_CN.UTF-8", nullptr, nullptr, CHARSET_UTF8},
        {nullptr, nullptr, "en_US.utf8", CHARSET_UTF8},
        {nullptr, nullptr, "C.UTF-8", CHARSET_UTF8},
        {nullptr, nullptr, "de_DE.UTF-8@euro", CHARSET_UTF8},
        {nullptr, "zh_CN.GB2312", "en_US.UTF-8", CHARSET_PASS},   // LC_CTYPE before LANG
        {"zh_CN.GBK", "en_US.UTF-8", "en_US.UTF-8", CHARSET_PASS},  // LC_ALL first
        {"", "", "zh_CN.GB18030", CHARSET_PASS},                    // empty values skipped
        {"", "", "zh_CN.utf-8", CHARSET_UTF8},
        {nullptr, nullptr, "zh_CN", CHARSET_PASS},
        {nullptr, nullptr, "C", CHARSET_PASS},
        {nullptr, nullptr, nullptr, CHARSET_PASS},
    };
    auto set = [](const char *name, const char *value) {
        if (value) setenv(name, value, 1); else unsetenv(name);
    };
    for (const Case &c : cases) {
        set("LC_ALL", c.lc_all);
        set("LC_CTYPE", c.lc_ctype);
        set("LANG", c.lang);
        EXPECT_EQ(charset_from_environment(), c.expected)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(Charset, GbPairsToUtf8AndBack)
{
    struct Case {
        const char *gb;          // a GB2312 literal
        const char8_t *utf8;
        int columns;
    } cases[] = {
        {"用", u8"用", 2},
        {"：", u8"：", 2},
        {"Ｄ", u8"Ｄ", 2},
        {"─", u8"─", 1},
        {"┌", u8"┌", 1},
        {"α", u8"α", 1},
        {"※", u8"※", 1},
    };
    for (const Case &c : cases) {
        char out[8];
        int columns = 0;
        const auto lead = static_cast<unsigned char>(c.gb[0]), trail = static_cast<unsigned char>(c.gb[1]);
        size_t n = charset_gb_to_utf8(lead, trail, out, &columns);
        EXPECT_EQ(std::string(out, n), u8(c.utf8));
        EXPECT_EQ(columns, c.columns) << u8(c.utf8);
        unsigned char back[2] = {0, 0};
        const std::string text = u8(c.utf8);
        EXPECT_EQ(charset_utf8_to_gb(text.data(), text.size(), back), 2u);
        EXPECT_EQ(back[0], lead);
        EXPECT_EQ(back[1], trail);
    }
    char out[8];
    int columns = 0;
    EXPECT_EQ(charset_gb_to_utf8(0xA2, 0xA1, out, &columns), 0u);   // unassigned
    EXPECT_EQ(charset_gb_to_utf8('A', 'B', out, &columns), 0u);     // not a pair
    EXPECT_EQ(charset_gb_to_utf8(0xB0, 0x41, out, &columns), 0u);   // GBK-only trail
    unsigned char back[2];
    EXPECT_EQ(charset_utf8_to_gb("A", 1, back), 0u);
    EXPECT_EQ(charset_utf8_to_gb("\xe2\x82\xac", 3, back), 0u);      // the euro sign
    EXPECT_EQ(charset_utf8_to_gb("\xe7\x94", 2, back), 0u);          // cut short
}

TEST(Charset, EveryCharacterFillsTwoColumns)
{
    struct Case {
        const char *gb;
        const char8_t *shown;
    } cases[] = {
        {"─", u8"──"}, {"━", u8"━━"},            // lines doubled
        {"┌", u8"┌─"}, {"└", u8"└─"}, {"├", u8"├─"}, {"┼", u8"┼─"},
        {"┏", u8"┏━"}, {"┍", u8"┍━"}, {"┎", u8"┎─"},   // right arm's weight
        {"┐", u8"┐ "}, {"│", u8"│ "}, {"┤", u8"┤ "},  // nothing to the right
        {"α", u8"α "},
        {"用", u8"用"},                            // wide: as it is
    };
    for (const Case &c : cases) {
        char out[CHARSET_CELL_UTF8_MAX];
        size_t n = charset_gb_cell_utf8(static_cast<unsigned char>(c.gb[0]), static_cast<unsigned char>(c.gb[1]), out);
        EXPECT_EQ(std::string(out, n), u8(c.shown));
    }
}

// The remembered text of every pair is the conversion's, the first time
// and every time after; bytes that are no pair have none.
TEST(Charset, RememberedCellsAreTheConversion)
{
    for (int round = 0; round < 2; ++round)
        for (int lead = 0x80; lead <= 0xFF; ++lead)
            for (int trail = 0x40; trail <= 0xFF; ++trail) {
                char want[CHARSET_CELL_UTF8_MAX], got[CHARSET_CELL_UTF8_MAX];
                const auto l = static_cast<unsigned char>(lead), t = static_cast<unsigned char>(trail);
                const size_t n = charset_gb_cell_utf8(l, t, want);
                ASSERT_EQ(cell_utf8(l, t, got), n) << lead << " " << trail;
                ASSERT_EQ(std::string(got, n), std::string(want, n)) << lead << " " << trail;
            }
    char out[CHARSET_CELL_UTF8_MAX];
    EXPECT_EQ(cell_utf8('A', 'B', out), 0u);
    EXPECT_EQ(cell_utf8(0xA2, 0xA1, out), 0u);   // unassigned
}

// Columns that a real UTF-8 terminal gives text, by the C library's wcwidth.
int terminal_columns(const std::string &utf8)
{
    std::mbstate_t st{};
    int cols = 0;
    const char *p = utf8.data();
    size_t left = utf8.size();
    while (left > 0) {
        wchar_t wc;
        size_t n = std::mbrtowc(&wc, p, left, &st);
        if (n == 0 || n > left) return -1;
        cols += wcwidth(wc);
        p += n;
        left -= n;
    }
    return cols;
}

// Text that a render put on one row, without its codes (rendering a screen
// of one changed row draws the row as one run).
std::string strip_codes(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            i += 2;
            while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

class Render : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen_reset();
        std::string ignored;
        terminal_invalidate();
        terminal_render(CHARSET_PASS, ignored);   // everything drawn once
    }
};

TEST_F(Render, Utf8FrameAndTextKeepEveryColumnInPlace)
{
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no UTF-8 locale to measure with";
    const char frame[] = "┌────────┐用户ab";
    screen_write_cells(18, 1, frame, std::strlen(frame), 0x0C);
    std::string out;
    terminal_render(CHARSET_UTF8, out);
    const std::string text = strip_codes(out);
    EXPECT_EQ(text, u8(u8"┌─────────────────┐ 用户ab"));
    EXPECT_EQ(terminal_columns(text), 26);   // the 26 cells it covers locally
    std::setlocale(LC_CTYPE, "C");
}

TEST_F(Render, GbPassThroughDecodesToTheSameCells)
{
    const char rows[][40] = {"执法者：Sysop", "│程序设计：Toriva│", "plain ascii", "┌────────┐"};
    uint8_t attrs[] = {0x1E, 0x0C, 0x2E, 0x8C};
    for (int i = 0; i < 4; ++i) screen_write_cells(3 + i * 5, 60 - i * 10, rows[i], std::strlen(rows[i]), attrs[i]);
    screen_set_cursor(15, 62);
    terminal_invalidate();
    std::string out;
    cursor_rest_hold();   // the cursor shown where the typing goes, as in an edit field
    terminal_render(CHARSET_PASS, out);
    cursor_rest_release();
    TermModel model;
    model.feed(out);
    for (int r = 1; r <= SCREEN_ROWS; ++r)
        for (int c = 1; c <= SCREEN_COLS; ++c) {
            ASSERT_EQ(model.cell(r, c).ch, screen_cell(r, c).ch) << r << "," << c;
            ASSERT_EQ(model.cell(r, c).attr, screen_cell(r, c).attr & 0x7F) << r << "," << c;
        }
    EXPECT_EQ(model.cursor_row(), 15);
    EXPECT_EQ(model.cursor_col(), 62);
}

TEST_F(Render, OnlyChangedCellsAreDrawn)
{
    std::string out;
    terminal_render(CHARSET_PASS, out);
    EXPECT_EQ(out, "");   // nothing changed, cursor in place

    screen_write_cells(10, 20, "abc", 3, 0x07);
    screen_write_cells(10, 21, "b", 1, 0x07);   // same byte again: no change
    screen_write_cells(12, 5, "Z", 1, 0x1F);
    terminal_render(CHARSET_PASS, out);
    // Then the cursor back to where it rests, the window's last cell.
    EXPECT_EQ(out, "\x1b[10;20Habc\x1b[12;5H\x1b[97;44mZ\x1b[23;80H");
}

// The cursor rests on a blank whose left neighbour is blank: off a wide
// character, off a note drawn over the cells, and in the window (rows 24
// and 25 are the status line's).
TEST_F(Render, CursorRestsOnBlanks)
{
    struct Case {
        const char *name;
        void (*draw)(void);
        int row, col;
    } cases[] = {
        {"blank window", [] {}, 23, 80},
        {"text in the corner", [] { screen_write_cells(23, 70, "0123456789a", 11, 0x07); }, 23, 69},
        {"a pair ends the row", [] { screen_write_cells(23, 79, "用", 2, 0x07); }, 23, 78},
        {"one blank between texts is not enough",
         [] { screen_write_cells(23, 1, std::string(77, 'x').c_str(), 77, 0x07);
              screen_write_cells(23, 79, "y", 1, 0x07); }, 22, 80},
        {"no two blanks side by side in the window (rows 24 and 25 do not count)",
         [] { for (int r = 1; r <= 23; r++) screen_write_cells(r, 1, std::string(79, 'x').c_str(), 79, 0x07); },
         23, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        screen_reset();
        screen_set_cursor(23, 1);
        c.draw();
        int row, col;
        cursor_rest_position(nullptr, &row, &col);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
    }
    // Notes the local terminal drew over row 23's first 79 cells and row
    // 22's first 20.
    screen_reset();
    int covered[SCREEN_ROWS] = {};
    covered[23 - 1] = 79;
    covered[22 - 1] = 20;
    int row, col;
    cursor_rest_position(covered, &row, &col);
    EXPECT_EQ(row, 22);
    EXPECT_EQ(col, 80);
    covered[22 - 1] = 80;
    cursor_rest_position(covered, &row, &col);
    EXPECT_EQ(row, 21);
    EXPECT_EQ(col, 80);
    // Held, the cursor is shown where the screen's cursor stands.
    screen_set_cursor(6, 61);
    cursor_rest_hold();
    cursor_rest_position(nullptr, &row, &col);
    cursor_rest_release();
    EXPECT_EQ(row, 6);
    EXPECT_EQ(col, 61);
}

TEST_F(Render, BrokenPairsNeverShiftColumns)
{
    const char pair[] = "用户";
    screen_write_cells(4, 1, pair, 4, 0x07);
    std::string out;
    terminal_render(CHARSET_PASS, out);
    EXPECT_EQ(out, std::string("\x1b[4H") + pair + "\x1b[23;80H");

    // Overwriting one half of a pair: the other half is drawn again as a
    // stand-in, the untouched pair behind it is not.
    screen_write_cells(4, 2, "A", 1, 0x07);
    out.clear();
    terminal_render(CHARSET_PASS, out);
    EXPECT_EQ(out, "\x1b[4H?A\x1b[23;80H");

    // A lead byte in column 80 whose trail went to the next row.
    screen_write_cells(6, 80, pair, 1, 0x07);
    screen_write_cells(7, 1, pair + 1, 1, 0x07);
    out.clear();
    terminal_render(CHARSET_UTF8, out);
    EXPECT_EQ(out, "\x1b[6;80H?\x1b[7H?\x1b[23;80H");
}

}  // namespace
