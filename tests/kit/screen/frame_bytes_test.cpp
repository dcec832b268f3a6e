// The bytes both sides get for a set of screens, every write of every frame
// pinned as the encoder sent them when it still took one byte at a time:
// the caller's line in ANSI, AVATAR and plain text (GB2312 and UTF-8
// callers) and the local terminal in GB2312 and UTF-8.  Drawing text in
// runs must not change a byte, a write boundary or a cell on either side.
#include "kit/odkit.h"
#include "kit/screen/encode.h"
#include "kit/screen/output.h"
#include "kit/screen/screen.h"
#include "tests/support/frame_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

void across_the_edge_and_scrolling(void)
{
    od_set_attrib(0x1F);
    od_set_cursor(5, 70);
    od_disp_str("across the right edge of row five");
    frames_end();
    od_set_cursor(23, 75);
    od_disp_str("scrolls the window up");
    frames_end();
    od_disp_str("\r\nand once more\n");
    od_set_cursor(10, 1);
    od_disp_str("after");
    frames_end();
    od_set_attrib(0x4E);
    od_set_cursor(23, 80);
    od_putch('Z');   // the window's last cell scrolls at once
    od_set_cursor(23, 79);
    od_disp_str("ab");
    frames_end();
}

void tabs_control_bytes_and_bells(void)
{
    od_set_attrib(0x0E);
    od_set_cursor(2, 1);
    od_disp_str("a\tbc\tdef\tg");
    od_disp_str("x\x01y\x1b[Bz\x7f\x9b\xa0\xff!");
    od_disp_str("be\all\a");
    od_disp_str("back\b\bBS\rCR");
    od_set_cursor(3, 77);
    od_disp_str("\t\tT");
    frames_end();
    od_set_attrib(0x70);
    od_set_cursor(4, 1);
    od_disp_str("\a");
    frames_end();
}

void gb_pairs(void)
{
    od_set_attrib(0x0C);
    od_set_cursor(19, 60);
    od_disp_str("│");
    for (const char *p = "程序设计：Toriva"; *p; ++p) od_putch(*p);
    od_disp_str("│");
    od_set_cursor(4, 79);
    od_disp_str("用户名");   // a pair in columns 79 and 80, the next on row 5
    od_set_cursor(7, 80);
    od_disp_str("张");       // a pair broken by column 80
    od_set_cursor(6, 10);
    od_disp_str("用户名");
    od_set_cursor(6, 11);
    od_disp_str("A");        // over the second half of a pair
    frames_end();
    od_set_cursor(6, 10);
    od_set_attrib(0x1A);
    od_disp_str("张");
    frames_end();
}

void runs_of_one_byte(void)
{
    od_set_attrib(0x2E);
    od_set_cursor(8, 1);
    od_disp_str("   ");
    od_disp_str("    ");
    od_disp_str("--------");
    od_set_attrib(0x2F);
    od_disp_str("----");
    od_set_cursor(8, 40);
    od_printf("%-30s|", "x");
    od_set_cursor(9, 1);
    od_printf("%80s", "");   // a whole row of blanks
    od_disp_str("aaab");
    frames_end();
    od_set_attrib(0x2E);
    od_set_cursor(8, 20);
    od_disp_str("         ");   // over blanks the caller already shows
    frames_end();
}

void clears_in_colours(void)
{
    od_set_color(7, 1);
    od_clr_scr();
    od_disp_str("after a blue clear");
    frames_end();
    od_set_color(15, 0);
    od_clr_scr();
    frames_end();
    output_configure(encode_mode(), false);   // a caller without screen clearing
    od_set_color(14, 2);
    od_clr_scr();
    od_disp_str("no clearing");
    frames_end();
    output_configure(encode_mode(), true);
}

void larger_than_the_buffer(void)
{
    od_set_attrib(0x1E);
    for (int i = 0; i < 200; ++i) {
        od_set_cursor(1 + i % 23, 1);
        od_printf("%-79d", i);
        if (i % 7 == 0) od_set_attrib(0x1E ^ (i & 0x3F));
    }
    frames_end();
}

// Random positions, colours, texts and frame ends, as a door might send.
void random_screens(void)
{
    const char *pieces[] = {"用户", "abc", "┌──┐", " ", "        ", "\r\n", "\b",
                            "x\ty", "级别:%u", "=====", "\n", "\a", "\xb0"};
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        uint32_t x = seed * 2654435761u;
        auto next = [&x](uint32_t n) { x = x * 1103515245u + 12345u; return (x >> 16) % n; };
        for (int step = 0; step < 300; ++step) {
            switch (next(6)) {
            case 0: od_set_cursor(1 + next(23), 1 + next(80)); break;
            case 1: od_set_attrib(static_cast<int>(next(256))); break;
            case 2: if (next(20) == 0) od_clr_scr(); break;
            case 3: od_putch(static_cast<char>(next(256))); break;
            default: od_printf(pieces[next(sizeof pieces / sizeof pieces[0])], next(100000)); break;
            }
            if (next(30) == 0) frames_end();
        }
        frames_end();
    }
}

constexpr size_t kSides = sizeof kFrameSides / sizeof kFrameSides[0];

struct Case {
    const char *name;
    void (*draw)(void);
    FrameDigest expected[kSides];   // in the order of kFrameSides
};

const Case kCases[] = {
    {"text across column 80 and the window's scroll", across_the_edge_and_scrolling,
     {{6063, 0xb41a4aac0d750fdfull, 1212, 0x53dddab4f04b69bdull},
      {787, 0x81e7d0ffe46dacfdull, 1212, 0x53dddab4f04b69bdull},
      {6063, 0xb41a4aac0d750fdfull, 1212, 0x53dddab4f04b69bdull},
      {787, 0x81e7d0ffe46dacfdull, 1212, 0x53dddab4f04b69bdull},
      {78, 0x9c17ccf824d8729aull, 189, 0xa33bf95b0160da68ull}}},
    {"tabs, control bytes and bells in text", tabs_control_bytes_and_bells,
     {{103, 0x4f2ded2616d108a6ull, 86, 0x51a49718cd7dfb64ull},
      {71, 0x1443de7ea49cca2aull, 86, 0x51a49718cd7dfb64ull},
      {103, 0x4f2ded2616d108a6ull, 86, 0x51a49718cd7dfb64ull},
      {71, 0x1443de7ea49cca2aull, 86, 0x51a49718cd7dfb64ull},
      {70, 0xe8c836e0d8d13956ull, 56, 0x1aaeef49c50d5c01ull}}},
    {"GB2312 pairs byte by byte, at column 80 and half overwritten", gb_pairs,
     {{124, 0x30386a9341cea33aull, 109, 0xb4a2677a7fce7171ull},
      {83, 0x93eb1aae916c6a66ull, 124, 0x4cb9e8facc292603ull},
      {140, 0x3d58f05d4b911d8aull, 124, 0x4cb9e8facc292603ull},
      {99, 0x9ee3791218b7edb4ull, 109, 0xb4a2677a7fce7171ull},
      {37, 0x9d1d5098f39fbc2dull, 62, 0x09176da5118de012ull}}},
    {"runs of one byte across calls and colours", runs_of_one_byte,
     {{204, 0xb4c441d1d288b265ull, 204, 0x7439042f062735b6ull},
      {59, 0x10ecf3a958f189cbull, 204, 0x7439042f062735b6ull},
      {204, 0xb4c441d1d288b265ull, 204, 0x7439042f062735b6ull},
      {59, 0x10ecf3a958f189cbull, 204, 0x7439042f062735b6ull},
      {143, 0x8133295f1b99e6d1ull, 44, 0xed0dd253d480a13cull}}},
    {"clears in colours and without clearing", clears_in_colours,
     {{95, 0x5fadacf1ed474598ull, 5880, 0x941dab8b3314cb1cull},
      {147, 0xdc80439e9b94be15ull, 5880, 0x941dab8b3314cb1cull},
      {95, 0x5fadacf1ed474598ull, 5880, 0x941dab8b3314cb1cull},
      {147, 0xdc80439e9b94be15ull, 5880, 0x941dab8b3314cb1cull},
      {31, 0xec8950e350176df2ull, 110, 0xe2cbb1c8ee5a075aull}}},
    {"a frame larger than the buffer", larger_than_the_buffer,
     {{16489, 0x2dcc85119868154eull, 1959, 0xb2980cfd83953792ull},
      {1599, 0xafaa54f1cfdd6909ull, 1959, 0xb2980cfd83953792ull},
      {16489, 0x2dcc85119868154eull, 1959, 0xb2980cfd83953792ull},
      {1599, 0xafaa54f1cfdd6909ull, 1959, 0xb2980cfd83953792ull},
      {15800, 0xe674b84bfae40298ull, 1953, 0x0cbf70affaff881bull}}},
    {"random screens", random_screens,
     {{20462, 0x8530acebe8b42313ull, 48256, 0xb57fb4599ca9cf7eull},
      {9768, 0xfe7b5f56b30434c8ull, 49298, 0x16d57d9f4e5cc989ull},
      {21812, 0x01274f6219b556d9ull, 49298, 0x16d57d9f4e5cc989ull},
      {11118, 0xfd4b6a05f2cdd169ull, 48256, 0xb57fb4599ca9cf7eull},
      {3486, 0x9893d31b3e840240ull, 7557, 0x700ff3ad7f3e11b6ull}}},
};

TEST(FrameBytes, BothSidesAsTheyWereSentByteForByte)
{
    for (const Case &c : kCases) {
        for (size_t s = 0; s < kSides; ++s) {
            SCOPED_TRACE(std::string(c.name) + ", " + kFrameSides[s].name);
            frames_start(kFrameSides[s]);
            c.draw();
            const FrameDigest got = frames_digest();
            EXPECT_TRUE(got == c.expected[s]) << "got " << frames_digest_text(got);
        }
    }
}

// One write a frame: only a frame larger than the buffer is cut.
TEST(FrameBytes, EachFrameIsOneWriteUnlessItOverflowsTheBuffer)
{
    for (const Case &c : kCases) {
        for (size_t s = 0; s < kSides; ++s) {
            SCOPED_TRACE(std::string(c.name) + ", " + kFrameSides[s].name);
            frames_start(kFrameSides[s]);
            c.draw();
            for (const FrameWrites &f : frames_writes()) {
                if (f.bytes <= ENCODE_BUFFER_SIZE) EXPECT_EQ(f.writes, f.bytes > 0 ? 1u : 0u) << f.bytes;
                else EXPECT_GT(f.writes, 1u);
            }
        }
    }
}

// A plain caller's terminal wraps and scrolls on its own: it gets every
// byte as it is, the one that fills the window's last cell too.
TEST(FrameBytes, PlainCallerGetsTheByteThatScrollsTheWindow)
{
    frames_start(kFrameSides[4]);
    const std::string line(79, '-');
    for (int i = 0; i < 22; ++i) od_disp_str("\r\n");
    od_disp_str((line + "|next").c_str());
    frames_end();
    std::string sent, expected;
    for (const std::string &w : frames_remote_writes()) sent += w;
    for (int i = 0; i < 22; ++i) expected += "\r\n";
    EXPECT_EQ(sent, expected + line + "|next");
    EXPECT_EQ(screen_cell(22, 80).ch, '|');
    EXPECT_EQ(screen_cell(23, 1).ch, 'n');
}

}  // namespace
