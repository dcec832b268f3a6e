// Users choose their names at sign-up, so a name may hold BEL, CR, the
// 8-bit CSI 0x9B or a whole OSC sequence.  Such bytes reach neither the
// caller's screen (page table, data box), nor the notice's text (in the base
// and in TEMPMSG.TMP), nor the log: each is shown and written as '?'.  What
// the operator types keeps printable ASCII and GB2312 only.  The user file
// and the notice's recipient name keep the record's own bytes.
#include "tests/notice/jam_base_reader.h"
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string DOWN = "\x1b[B";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
constexpr uint32_t SUB_RECEIVERNAME = 3;

struct Name {
    std::string stored, shown;
};

const Name NAMES[] = {
    {"Bel\aBel", "Bel?Bel"},
    {"Cr\rCr", "Cr?Cr"},
    {"Csi\x9b" "2J", "Csi?2J"},
    {"Osc\x1b]0;pwn\a张", "Osc?]0;pwn?张"},
};
constexpr size_t OSC = 3;   // the user whose level is changed

// Bytes that must never reach a terminal or a file from a name: C0 other
// than the line ends, ESC and BS (the door's own codes use ESC, and BS to
// step the cursor back), 0x80 to 0xA0.
bool holds_stray_control(const std::string &bytes, bool codes_allowed)
{
    for (unsigned char b : bytes) {
        if (b == '\r' || b == '\n' || (codes_allowed && (b == 0x1b || b == '\b'))) continue;
        if (b < 0x20 || b == 0x7f || (b >= 0x80 && b <= 0xa0)) return true;
    }
    return false;
}

class HostileNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<BoardUser> users(1);
        users[0].name = "Sysop";
        users[0].security = 255;
        for (const Name &n : NAMES) {
            BoardUser u;
            u.name = n.stored;
            users.push_back(u);
        }
        ASSERT_TRUE(write_board(dir.path(), users));
        users_before = read_file(dir.file("USERS.BBS"));
    }
    TempDir dir;
    DoorRun run;
    std::string users_before;
};

TEST_F(HostileNames, ShownAndWrittenWithoutTheirControlBytes)
{
    ASSERT_TRUE(run.start(dir.path(), {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"}, DoorSide::Caller));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    run.settle(200);
    for (size_t i = 0; i < std::size(NAMES); i++)
        EXPECT_EQ(run.screen().text(4 + (int)i, 6, 5 + (int)NAMES[i].shown.size()), NAMES[i].shown)
            << run.screen().dump();

    for (size_t i = 0; i <= OSC; i++) run.send(DOWN);
    run.send("\r");
    EXPECT_TRUE(run.wait_for_text("用户名:" + NAMES[OSC].shown)) << run.screen().dump();
    run.settle(200);
    run.send("99\r");
    run.settle(300);
    // The typed reason: 0x9B, BEL and a byte of no GB2312 character are dropped.
    run.send("ok\x9b" "1m\a\xff" "go\r");
    EXPECT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, "===> OK"); }))
        << run.screen().dump();
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0) << run.errors();

    EXPECT_FALSE(holds_stray_control(run.output(), true));
    EXPECT_EQ(run.output().find("\x1b]"), std::string::npos) << "an OSC sequence reached the caller";

    const std::vector<JamMessage> base = read_jam_base(dir.file("NOTICES"));
    ASSERT_EQ(base.size(), 1u);
    const std::string notice = read_file(dir.file("TEMPMSG.TMP"));
    EXPECT_EQ(base[0].text, jam_text_of_notice_file(notice));
    EXPECT_FALSE(holds_stray_control(notice, false));
    EXPECT_NE(notice.find("用  户:" + NAMES[OSC].shown + " "), std::string::npos) << notice;
    EXPECT_NE(notice.find("的理由:ok1mgo "), std::string::npos) << notice;
    EXPECT_EQ(base[0].sub(SUB_RECEIVERNAME), NAMES[OSC].stored) << "the board finds mail by the record's name";

    const std::string log = read_file(dir.file("ZEVOZIVU.LOG"));
    EXPECT_FALSE(holds_stray_control(log, false));
    EXPECT_NE(log.find("Level of " + NAMES[OSC].shown + " 10 -> 99, notice 1"), std::string::npos) << log;

    // Only the level of the changed record differs: names stay as stored.
    const std::string users = read_file(dir.file("USERS.BBS"));
    ASSERT_EQ(users.size(), users_before.size());
    const size_t level_at = (OSC + 1) * 1016 + 450;
    EXPECT_EQ(users.substr(0, level_at), users_before.substr(0, level_at));
    EXPECT_EQ(users.substr(level_at + 2), users_before.substr(level_at + 2));
}

}  // namespace
