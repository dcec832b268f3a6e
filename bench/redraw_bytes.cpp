// Bytes sent to the caller for a full redraw of an 80x25 screen with six
// colour changes on every row, in ANSI and in AVATAR/0, against the text
// bytes on that screen; and the same for the door's own main screen.  A
// change of both colours costs ANSI at least 8 bytes (ESC[3x;4xm), so the
// ratio depends on the kind of change; each kind is printed.
#include "kit/screen/encode.h"
#include "kit/odkit.h"
#include "kit/screen/output.h"
#include "kit/screen/screen.h"

#include <cstdio>
#include <cstring>

namespace {

size_t sent_bytes;
void count_bytes(const void *, size_t length) { sent_bytes += length; }

// Bright foregrounds on one background: every change is a foreground
// change only, the common case of highlighted words in a line of text.
const uint8_t kForegroundPalette[] = {0x1E, 0x1F, 0x1A, 0x1B, 0x1C, 0x1D, 0x19};
// The attributes this door's screens use (banner, header, table, bar,
// credit box, menu, side panel, edit fields).
const uint8_t kDoorPalette[] = {0x1E, 0x71, 0x2E, 0x0E, 0x0C, 0x2B, 0x0F, 0x7E, 0x1A, 0x1B};
// A harder mix: bright and dark foregrounds taking turns, so that many
// changes need a full reset in ANSI.
const uint8_t kMixedPalette[] = {0x1E, 0x1F, 0x2E, 0x0C, 0x71, 0x0B, 0x0F, 0x07, 0x4E, 0x3F, 0x1A, 0x02};
const char *const kWords[] = {"用户资料", "级别:", "Sysop Li", "  ", "12345", "信用点", "┌──┐", "        ", "上站数", "ESC"};
// Seven segments make six colour changes in a row of 80 columns.
const int kSegments[] = {10, 14, 12, 8, 16, 10, 10};

struct Frame {
    uint8_t ch[25][80];
    uint8_t attr[25][80];
};

void build_frame(Frame &f, const uint8_t *palette, unsigned palette_size)
{
    unsigned word = 0, colour = 0;
    for (int r = 0; r < 25; ++r) {
        int c = 0;
        for (int s = 0; s < 7; ++s) {
            // The first segment keeps the previous row's colour, so each
            // row has exactly six changes.
            if (s > 0 || r == 0) colour = (colour + 3) % palette_size;
            for (int n = 0; n < kSegments[s]; ) {
                const char *w = kWords[word++ % (sizeof kWords / sizeof kWords[0])];
                for (size_t i = 0; w[i] && n < kSegments[s]; ++i, ++n, ++c) {
                    f.ch[r][c] = static_cast<uint8_t>(w[i]);
                    f.attr[r][c] = palette[colour];
                }
            }
        }
    }
}

size_t redraw(const Frame &f, EncodeMode mode)
{
    encode_set_sink(count_bytes);
    encode_start(mode);
    sent_bytes = 0;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) encode_put(r + 1, c + 1, f.attr[r][c], f.ch[r][c]);
    encode_flush();
    return sent_bytes;
}

const char kBanner[] = " ==== Tessvoln(2)  Quorvane  ==== ( v 1.1  版 ) ==== Tessvoln(2)  Quorvane  ==== ";

// The main screen as the door draws it; returns the text bytes written.
size_t door_main_screen(void)
{
    size_t text = 0;
    auto out = [&text](const char *s) { text += std::strlen(s); od_disp_str(s); };
    char row[128];
    od_clr_scr();
    od_set_color(14, 1);
    od_set_cursor(1, 1);
    out(kBanner);
    od_set_cursor(3, 60);
    out("执法者：Sysop Li");
    od_set_color(12, 0);
    od_set_cursor(18, 60);
    out("┌────────┐");
    od_set_cursor(19, 60);
    out("│程序设计：Toriva│");
    od_set_cursor(20, 60);
    out("│ 0755-8123456789│");
    od_set_cursor(21, 60);
    out("└────────┘");
    od_set_cursor(2, 1);
    od_set_color(1, 7);
    out("[NO][   用 户 IＤ   ][上站数][信量][上传量][信用点][级别]");
    od_set_color(11, 2);
    od_set_cursor(21, 1);
    out("菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改");
    od_set_color(14, 2);
    for (int r = 0; r < 18; ++r) {
        od_set_cursor(3 + r, 1);
        std::snprintf(row, sizeof row, "%2d  %-53s", r, "+用户甲             *    5     3       0       0   10");
        out(row);
    }
    od_flush_output();
    return text;
}

}  // namespace

int main()
{
    struct Run {
        const char *name;
        const uint8_t *palette;
        unsigned size;
    } runs[] = {
        {"foreground changes", kForegroundPalette, sizeof kForegroundPalette},
        {"door colours (foreground and background)", kDoorPalette, sizeof kDoorPalette},
        {"mixed bright/dark colours", kMixedPalette, sizeof kMixedPalette},
    };
    for (const Run &run : runs) {
        static Frame frame;
        build_frame(frame, run.palette, run.size);
        const size_t text = 25 * 80;
        const size_t ansi = redraw(frame, ENCODE_ANSI);
        const size_t avatar = redraw(frame, ENCODE_AVATAR);
        std::printf("full 80x25 redraw, 6 colour changes per row, %s: %zu text bytes\n", run.name, text);
        std::printf("  ANSI   %6zu bytes  ratio %.3f  (aim: under 1.5)\n", ansi, double(ansi) / text);
        std::printf("  AVATAR %6zu bytes  ratio %.3f  (aim: under 1.3)\n", avatar, double(avatar) / text);
    }

    const EncodeMode modes[] = {ENCODE_ANSI, ENCODE_AVATAR};
    for (EncodeMode mode : modes) {
        output_configure(mode, true);   // the caller takes the clear-screen code
        screen_reset();
        encode_set_sink(count_bytes);
        encode_start(mode);
        sent_bytes = 0;
        const size_t door_text = door_main_screen();
        std::printf("door main screen %-6s %6zu bytes for %zu text bytes  ratio %.3f\n",
                    mode == ENCODE_ANSI ? "ANSI" : "AVATAR", sent_bytes, door_text, double(sent_bytes) / door_text);
    }
    return 0;
}
