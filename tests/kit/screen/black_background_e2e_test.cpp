// The door's screens on a terminal whose own default background is not
// black (xterm's is white): the first colour code, sent before the first
// clear, sets black explicitly, and no colour code ever falls back on the
// terminal's defaults (a reset always comes with both colours), on the
// local screen and on the caller's.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";

// The parameters of each SGR code in bytes, in order, with where it ends.
struct Sgr {
    std::vector<int> params;
    size_t end;
};

std::vector<Sgr> sgr_codes(const std::string &bytes)
{
    std::vector<Sgr> codes;
    for (size_t at = 0; (at = bytes.find("\x1b[", at)) != std::string::npos; at += 2) {
        size_t p = at + 2;
        while (p < bytes.size() && ((bytes[p] >= '0' && bytes[p] <= '9') || bytes[p] == ';')) p++;
        if (p >= bytes.size() || bytes[p] != 'm') continue;
        Sgr code{{}, p + 1};
        // "ESC [ m" and empty parameters are 0.
        const std::string text = bytes.substr(at + 2, p - at - 2) + ";";
        for (size_t s = 0, e; (e = text.find(';', s)) != std::string::npos; s = e + 1)
            code.params.push_back(e == s ? 0 : std::stoi(text.substr(s, e - s)));
        codes.push_back(code);
    }
    return codes;
}

bool has(const std::vector<int> &params, int low, int high)
{
    for (int p : params)
        if (p >= low && p <= high) return true;
    return false;
}

class BlackBackground : public ::testing::TestWithParam<DoorSide> {};

TEST_P(BlackBackground, SetExplicitlyBeforeTheFirstClearAndAfterEveryReset)
{
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), three_user_board()));
    DoorRun run;
    std::vector<std::string> args = {"-L", "-USERNAME", "Sysop"};
    if (GetParam() == DoorSide::Caller) args = {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"};
    ASSERT_TRUE(run.start(dir.path(), args, GetParam()));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    run.send("\r");   // the side panel drawn, then ESC at the level prompt
    run.settle(250);
    run.send("\x1b");
    run.settle(300);
    const std::string drawn = run.output();   // before the end of the call resets the colours

    const size_t clear = drawn.find("\x1b[2J");
    ASSERT_NE(clear, std::string::npos);
    std::vector<Sgr> codes = sgr_codes(drawn);
    ASSERT_FALSE(codes.empty());
    ASSERT_LE(codes[0].end, clear) << "a colour code comes before the first clear";
    const Sgr *last_before_clear = nullptr;
    for (const Sgr &c : codes)
        if (c.end <= clear) last_before_clear = &c;
    EXPECT_TRUE(has(last_before_clear->params, 40, 40)) << "the clear is made in black";

    for (const Sgr &c : codes) {
        if (c.params[0] != 0) continue;
        EXPECT_TRUE(has(c.params, 30, 37) || has(c.params, 90, 97)) << "reset at byte " << c.end;
        EXPECT_TRUE(has(c.params, 40, 47)) << "reset at byte " << c.end;
    }
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothSides, BlackBackground, ::testing::Values(DoorSide::Local, DoorSide::Caller),
                         [](const ::testing::TestParamInfo<DoorSide> &info) {
                             return info.param == DoorSide::Local ? "Local" : "Caller";
                         });

}  // namespace
