// What goes to the caller: the exact codes for small operations, and for
// whole sequences the proof that the caller's terminal (the test model, a
// real terminal with pending wrap) ends up showing the local screen, with
// its cursor resting where the kit shows it between frames.
#include "kit/screen/cursor_rest.h"
#include "kit/screen/encode.h"
#include "kit/odkit.h"
#include "kit/screen/output.h"
#include "kit/screen/screen.h"
#include "tests/support/term_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string sent;
void capture(const void *data, size_t length) { sent.append(static_cast<const char *>(data), length); }

const char kBanner[] = " ==== Tessvoln(2)  Quorvane  ==== ( v 1.1  版 ) ==== Tessvoln(2)  Quorvane  ==== ";
const char kHeader[] = "[NO][   用 户 IＤ   ][上站数][信量][上传量][信用点][级别]";
const char kMenu[] = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";

void start(EncodeMode mode, bool clearing = true)
{
    output_configure(mode, clearing);
    od_control.od_error = ERR_NONE;
    screen_reset();
    encode_set_sink(capture);
    encode_start(mode);
    sent.clear();
}

// The door's main screen, drawn the way the door draws it.
void draw_main_screen(void)
{
    od_clr_scr();
    od_set_color(14, 1);
    od_set_cursor(1, 1);
    od_printf("%s", kBanner);
    od_set_cursor(3, 60);
    od_printf("执法者：%s", "Sysop Li");
    od_set_color(12, 0);
    od_set_cursor(18, 60);
    od_printf("┌────────┐");
    od_set_cursor(19, 60);
    od_printf("│");
    for (const char *p = "程序设计：Toriva"; *p; ++p) od_putch(*p);
    od_printf("│");
    od_set_cursor(20, 60);
    od_printf("│ ");
    for (const char *p = "0755-8123456789"; *p; ++p) od_putch(*p);
    od_printf("│");
    od_set_cursor(21, 60);
    od_printf("└────────┘");
    od_set_cursor(2, 1);
    od_set_color(1, 7);
    od_printf("%s", kHeader);
    od_set_color(15, 0);
    od_set_color(11, 2);
    od_set_cursor(21, 1);
    od_printf("%s", kMenu);
    od_set_color(14, 2);
    for (int r = 0; r < 18; ++r) {
        od_set_cursor(3 + r, 1);
        od_printf("%2d  %-53s", r, r < 3 ? "+用户甲             *    5     3       0       0   10" : "＜已到尾了＞");
    }
    od_set_cursor(3, 1);
    od_set_color(14, 0);
    od_printf("%2d  %-53s", 0, "+用户甲             *    5     3       0       0   10");
    od_flush_output();
}

// The caller sees what the local screen shows in the window (rows 1..23).
// A blank's foreground cannot be seen, so blanks compare by background.
void expect_same_screen(const TermModel &model)
{
    std::string diffs;
    for (int r = SCREEN_WINDOW_TOP; r <= SCREEN_WINDOW_BOTTOM; ++r)
        for (int c = 1; c <= SCREEN_COLS; ++c) {
            const ODCell &l = screen_cell(r, c);
            const TermCell &t = model.cell(r, c);
            const uint8_t mask = l.ch == ' ' ? 0x70 : 0xFF;
            if (l.ch != t.ch || (l.attr & mask) != (t.attr & mask))
                diffs += "(" + std::to_string(r) + "," + std::to_string(c) + ") ";
        }
    EXPECT_EQ(diffs, "") << model.dump();
    int row, col;
    cursor_rest_position(nullptr, &row, &col);
    EXPECT_EQ(model.cursor_row(), row);
    EXPECT_EQ(model.cursor_col(), col);
}

// The cursor shown where the last text ended, as in an edit field: the
// codes of the small operations below are then exactly what they draw.
struct HeldCursor {
    HeldCursor() { cursor_rest_hold(); }
    ~HeldCursor() { cursor_rest_release(); }
};

size_t count(const std::string &hay, const std::string &needle)
{
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

// SGR codes in an ANSI stream.
size_t sgr_codes(const std::string &s)
{
    size_t n = 0;
    for (size_t p = s.find("\x1b["); p != std::string::npos; p = s.find("\x1b[", p + 1)) {
        size_t q = p + 2;
        while (q < s.size() && ((s[q] >= '0' && s[q] <= '9') || s[q] == ';')) ++q;
        if (q < s.size() && s[q] == 'm') ++n;
    }
    return n;
}

const EncodeMode kGraphicModes[] = {ENCODE_ANSI, ENCODE_AVATAR};

TEST(Encode, MainScreenLooksTheSameOnTheCallersTerminal)
{
    for (EncodeMode mode : kGraphicModes) {
        SCOPED_TRACE(mode == ENCODE_ANSI ? "ANSI" : "AVATAR");
        start(mode);
        draw_main_screen();
        TermModel model;
        model.feed(sent);
        expect_same_screen(model);
        // The banner's last space went to row 2 and the header replaced it.
        EXPECT_EQ(model.cell(2, 1).ch, '[');
        EXPECT_EQ(model.cell(1, 80).attr, 0x1E);
    }
}

TEST(Encode, ColourAndCursorCodesOnlyWhenTheyChangeSomething)
{
    HeldCursor held;
    start(ENCODE_ANSI);
    od_set_color(14, 2);
    od_set_cursor(3, 1);
    od_printf("one");
    od_set_color(14, 2);          // same colour again: no code
    od_set_cursor(3, 4);          // already there: no code
    od_printf("two");
    od_set_cursor(7, 7);          // moved but nothing written yet
    od_set_cursor(4, 1);
    od_printf("three");
    od_flush_output();
    EXPECT_EQ(sent, "\x1b[3H\x1b[0;1;33;42monetwo\r\nthree");

    // A whole table redraw in one colour carries one colour code, not one
    // per character or row.
    start(ENCODE_ANSI);
    od_set_color(14, 2);
    for (int r = 0; r < 18; ++r) {
        od_set_cursor(3 + r, 1);
        od_printf("%2d  %-53s", r, "＜已到尾了＞");
    }
    od_flush_output();
    EXPECT_EQ(sgr_codes(sent), 1u);
    // The next row is reached with CR LF, no cursor code.
    EXPECT_EQ(count(sent, "\x1b["), 2u);
    EXPECT_EQ(count(sent, "\r\n"), 17u);
}

TEST(Encode, ExactStreamsForSmallOperations)
{
    struct Case {
        const char *name;
        EncodeMode mode;
        void (*ops)(void);
        std::string expected;
    } cases[] = {
        {"ansi goto and text", ENCODE_ANSI, [] { od_set_attrib(7); od_set_cursor(5, 10); od_disp_str("A"); },
         "\x1b[5;10H\x1b[0;37;40mA"},
        {"ansi column only", ENCODE_ANSI, [] { od_set_attrib(7); od_set_cursor(1, 10); od_disp_str("A"); },
         "\x1b[;10H\x1b[0;37;40mA"},
        {"ansi short move right", ENCODE_ANSI, [] { od_set_attrib(7); od_set_cursor(2, 1); od_disp_str("A"); od_set_cursor(2, 5); od_disp_str("B"); },
         "\x1b[2H\x1b[0;37;40mA\x1b[3CB"},
        {"ansi back by bs", ENCODE_ANSI, [] { od_set_attrib(7); od_set_cursor(2, 1); od_disp_str("ABC"); od_set_cursor(2, 2); od_disp_str("X"); },
         "\x1b[2H\x1b[0;37;40mABC\b\bX"},
        {"ansi bright off needs reset", ENCODE_ANSI, [] { od_set_color(14, 1); od_set_cursor(1, 1); od_disp_str("A"); od_set_color(3, 1); od_disp_str("B"); },
         "\x1b[H\x1b[0;1;33;44mA\x1b[0;36;44mB"},
        {"ansi blink on", ENCODE_ANSI, [] { od_set_attrib(0x02); od_set_cursor(1, 1); od_disp_str("A"); od_set_attrib(0x82); od_disp_str("B"); },
         "\x1b[H\x1b[0;32;40mA\x1b[5mB"},
        {"avatar goto attr repeat", ENCODE_AVATAR, [] { od_set_color(14, 2); od_set_cursor(3, 1); od_printf("%-8s|", "ab"); },
         std::string("\x16\x08\x03\x01\x16\x01\x2e" "ab\x19 \x06|", 13)},
        {"avatar short runs stay bytes", ENCODE_AVATAR, [] { od_set_attrib(7); od_set_cursor(1, 1); od_disp_str("aaab"); },
         std::string("\x16\x08\x01\x01\x16\x01\x07" "aaab", 11)},
        {"avatar blink", ENCODE_AVATAR, [] { od_set_attrib(0x9E); od_set_cursor(1, 1); od_disp_str("A"); },
         std::string("\x16\x08\x01\x01\x16\x01\x1e\x16\x02" "A", 10)},
        {"plain passes text", ENCODE_PLAIN, [] { od_set_cursor(5, 5); od_set_color(1, 1); od_disp_str("Hi\r\n"); },
         "Hi\r\n"},
        {"bell goes through", ENCODE_ANSI, [] { od_set_attrib(7); od_set_cursor(1, 1); od_disp_str("\a"); },
         "\a\x1b[H"},
    };
    HeldCursor held;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.mode);
        c.ops();
        od_flush_output();
        // After the last text the cursor already stands where the local one
        // does, so the flush adds nothing in these cases (but "bell").
        EXPECT_EQ(sent, c.expected);
    }
}

TEST(Encode, ClearCodes)
{
    struct Case {
        EncodeMode mode;
        bool clearing;
        std::string expected;
    } cases[] = {
        {ENCODE_ANSI, true, "\x1b[0;37;44m\x1b[2J\x1b[H"},
        {ENCODE_AVATAR, true, std::string("\x0c") },   // checked for the painting below
        {ENCODE_PLAIN, true, "\x0c"},
        // Without screen clearing only the cursor goes home.
        {ENCODE_ANSI, false, "\x1b[H"},
        {ENCODE_AVATAR, false, std::string("\x16\x08\x01\x01", 4)},
        {ENCODE_PLAIN, false, ""},
    };
    HeldCursor held;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.clearing ? " clearing" : " no clearing"));
        start(c.mode, c.clearing);
        if (c.mode != ENCODE_PLAIN) od_set_color(7, 1);
        od_clr_scr();
        od_flush_output();
        if (c.mode == ENCODE_AVATAR && c.clearing) {
            // The AVATAR clear leaves cyan on black: the blue background is
            // painted over the window.
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent[0], '\x0c');
            TermModel model;
            model.feed(sent);
            expect_same_screen(model);
        } else {
            EXPECT_EQ(sent, c.expected);
        }
    }
}

// At the end of the call the caller's terminal gets its own colours back
// and the cursor on a fresh line below the door's window, whatever colour
// and place the door left.
TEST(Encode, EndScreenResetsColoursOnAFreshLine)
{
    struct Case {
        EncodeMode mode;
        std::string expected;
    } cases[] = {
        {ENCODE_ANSI, "\x1b[0m\x1b[23H\r\n"},
        {ENCODE_AVATAR, std::string("\x16\x01\x07\x16\x08\x17\x01\r\n", 9)},
        {ENCODE_PLAIN, "\r\n"},
    };
    HeldCursor held;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        start(c.mode);
        od_set_color(14, 1);
        od_set_cursor(3, 40);
        od_disp_str("bar");
        od_flush_output();
        TermModel model;
        model.feed(sent);
        sent.clear();
        encode_end_screen();
        encode_flush();
        EXPECT_EQ(sent, c.expected);
        if (c.mode == ENCODE_PLAIN) continue;
        model.feed(sent);
        EXPECT_EQ(model.current_attr(), 7);
        EXPECT_EQ(model.cursor_row(), 24);
        EXPECT_EQ(model.cursor_col(), 1);
        EXPECT_EQ(model.text(24), std::string(80, ' '));
    }
}

// Between frames the caller's cursor rests on a blank cell whose left
// neighbour is blank, off the text the frame ended in (the operator line's
// 执, which a double-byte client would step over with two keys), and the
// next frame is drawn from there as if it had never moved.
TEST(Encode, CursorRestsOnBlanksBetweenFrames)
{
    for (EncodeMode mode : kGraphicModes) {
        SCOPED_TRACE(mode == ENCODE_ANSI ? "ANSI" : "AVATAR");
        start(mode);
        draw_main_screen();
        od_set_cursor(3, 60);
        od_printf("执法者：%s", "Sysop Li");
        od_flush_output();
        TermModel model;
        model.set_double_byte(true);
        model.feed(sent);
        EXPECT_EQ(model.cursor_row(), 23);
        EXPECT_EQ(model.cursor_col(), 80);
        EXPECT_EQ(screen_cursor_row(), 3) << "the screen's own cursor stays behind the text";
        EXPECT_EQ(screen_cursor_col(), 76);

        EXPECT_FALSE(model.in_wide_char(23, 80) || model.in_wide_char(23, 79));

        const size_t first_frame = sent.size();
        od_printf("!");   // goes on where the text ended
        od_flush_output();
        model.feed(sent.substr(first_frame));
        EXPECT_EQ(model.text(3, 60, 76), "执法者：Sysop Li!");
        expect_same_screen(model);
    }
}

TEST(Encode, ScrolledWindowIsRedrawnForTheCaller)
{
    for (EncodeMode mode : kGraphicModes) {
        SCOPED_TRACE(mode == ENCODE_ANSI ? "ANSI" : "AVATAR");
        start(mode);
        od_set_attrib(0x1F);
        od_clr_scr();
        od_set_cursor(1, 1);
        for (int i = 0; i < 30; ++i) od_printf("line %d in the window\r\n", i);
        od_set_cursor(5, 78);
        od_printf("wrapped");   // across column 80 after the scrolls
        od_flush_output();
        TermModel model;
        model.feed(sent);
        expect_same_screen(model);
        EXPECT_TRUE(model.row_contains(22, "line 29"));
        EXPECT_EQ(model.text(24), std::string(80, ' '));   // the caller's rows below stay
    }
}

// A long mixed sequence, the same in every graphic mode: random positions,
// colours, GB2312 text across column 80, control bytes, scrolling.
TEST(Encode, RandomSequencesEndUpIdentical)
{
    const char *pieces[] = {"用户", "abc", "┌──┐", " ", "        ", "\r\n", "\b", "x\ty", "级别:%u", "=====", "\n"};
    for (EncodeMode mode : kGraphicModes) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(std::string(mode == ENCODE_ANSI ? "ANSI" : "AVATAR") + " seed " + std::to_string(seed));
            start(mode);
            uint32_t x = seed * 2654435761u;
            auto next = [&x](uint32_t n) { x = x * 1103515245u + 12345u; return (x >> 16) % n; };
            for (int step = 0; step < 300; ++step) {
                switch (next(5)) {
                case 0: od_set_cursor(1 + next(23), 1 + next(80)); break;
                case 1: od_set_attrib(static_cast<int>(next(256))); break;
                case 2: if (next(20) == 0) od_clr_scr(); break;
                default: od_printf(pieces[next(sizeof pieces / sizeof pieces[0])], 42u); break;
                }
                if (next(40) == 0) od_flush_output();
            }
            od_flush_output();
            TermModel model;
            model.feed(sent);
            expect_same_screen(model);
            if (HasFailure()) return;
        }
    }
}

TEST(Encode, FullBufferGoesOutInLargeWritesBeforeTheFlush)
{
    start(ENCODE_ANSI);
    size_t writes = 0, largest = 0;
    static size_t *writes_p, *largest_p;
    writes_p = &writes;
    largest_p = &largest;
    encode_set_sink([](const void *data, size_t length) {
        ++*writes_p;
        if (length > *largest_p) *largest_p = length;
        capture(data, length);
    });
    od_set_attrib(0x1E);
    for (int i = 0; i < 200; ++i) {
        od_set_cursor(1 + i % 23, 1);
        od_printf("%-79d", i);
    }
    EXPECT_GE(writes, 3u);   // 200 rows of 80 bytes exceed the buffer
    EXPECT_LE(largest, ENCODE_BUFFER_SIZE);
    od_flush_output();
    TermModel model;
    model.feed(sent);
    expect_same_screen(model);
    encode_set_sink(capture);
}

TEST(Encode, SgrAndCupForms)
{
    struct Case {
        int from;
        uint8_t to;
        bool bright_90;
        const char *expected;
    } cases[] = {
        // After a reset both colours are explicit: never the terminal's
        // own defaults.
        {-1, 0x07, false, "\x1b[0;37;40m"},
        {-1, 0x07, true, "\x1b[0;37;40m"},
        {-1, 0x0F, true, "\x1b[0;97;40m"},
        {-1, 0x1E, false, "\x1b[0;1;33;44m"},
        {0x1E, 0x1A, false, "\x1b[32m"},
        {0x1E, 0x12, false, "\x1b[0;32;44m"},   // bold off: reset
        {0x12, 0x92, false, "\x1b[5m"},
        {0x92, 0x12, false, "\x1b[0;32;44m"},   // blink off: reset
        {0x12, 0x72, false, "\x1b[47m"},
        {0x1E, 0x1E, false, ""},
        {-1, 0x1E, true, "\x1b[0;93;44m"},
        {0x1E, 0x12, true, "\x1b[32m"},
        {0x07, 0x87, true, ""},                  // blink not shown locally
        {0x07, 0x0F, true, "\x1b[97m"},
    };
    for (const Case &c : cases) {
        char out[ENCODE_SGR_MAX];
        size_t n = encode_sgr(c.from, c.to, c.bright_90, out);
        EXPECT_EQ(std::string(out, n), c.expected) << c.from << " -> " << int(c.to);
    }
    struct Cup {
        int row, col;
        const char *expected;
    } cups[] = {{1, 1, "\x1b[H"}, {5, 1, "\x1b[5H"}, {1, 10, "\x1b[;10H"}, {23, 80, "\x1b[23;80H"}};
    for (const Cup &c : cups) {
        char out[ENCODE_CUP_MAX];
        EXPECT_EQ(std::string(out, encode_cup(c.row, c.col, out)), c.expected);
    }
}

}  // namespace
