// The frames of the page table on both sides, pinned byte for byte as they
// were sent before the table was drawn in runs: the start screen with the
// first page, page turns both ways, bar moves, the short last page with its
// end markers, and previous pages of a file that became shorter meanwhile
// (a short read of the page: blank rows where records were).  Each frame
// is one write.
#include "kit/odkit.h"
#include "kit/screen/screen.h"
#include "shell/main_screen.h"
#include "tests/support/frame_capture.h"
#include "tools/board_files.h"
#include "users/page_table.h"
#include "users/users_bbs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 40 users: two full pages and four on the third.  Names of every kind the
// row format meets: ASCII and GB2312, cut at 18 columns (also inside a
// pair), control bytes, a new user (+), a woman (*), numbers wider than
// their columns, negative numbers.
std::vector<BoardUser> table_users(void)
{
    std::vector<BoardUser> users = {
        {"Sysop", 1234, 567, 89012, 3456, 255, 1},
        {"张伟", 1, 0, 0, 0, 10, 2},
        {"Li Na", 57, 12, 3300, -20, 50, 2},
        {std::string(35, 'L'), 10, 3, 120, 50, 20, 1},
        {"A" + std::string(34, '\xD5'), 10, 3, 120, 50, 20, 2},
        {std::string(33, 'W') + "\xD5\xC5", 123456789, 65535, 2147483647, -2147483647 - 1, 65535, 2},
        {"tab\there\x1b[31m", 3, 4, 5, 6, 7, 1},
        {"", 0, 0, 0, 0, 0, 0},
        {"王芳", 99999, 9999, 9999999, 9999999, 99, 2},
        {"Guest", 1, 1, 1, 1, 1, 1},
    };
    for (int i = (int)users.size(); i < 40; i++) {
        BoardUser u;
        u.name = i % 3 == 0 ? "用户" + std::to_string(i) : "User " + std::to_string(i);
        u.no_calls = i * 37 % 1000;
        u.msgs_posted = (uint16_t)(i * 11);
        u.uploads_k = i * 1001;
        u.credit = i * 13 - 100;
        u.security = (uint16_t)(i * 7 % 256);
        u.sex = (uint8_t)(i % 2 + 1);
        users.push_back(u);
    }
    return users;
}

class PageFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/door-frames-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/USERS.BBS";
        ASSERT_TRUE(write_users_bbs(path_, table_users()));
        ASSERT_EQ(Open_User_File(path_.c_str()), 1);
        Cur_User_P = -1;
        Cur_NO = 0;
        std::strcpy(od_control.user_name, "Sysop");
    }
    void TearDown() override
    {
        if (ufp) fclose(ufp);
        ufp = nullptr;
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_, path_;
};

// The start as the door's main makes it, then keys as the command loop
// handles them, one frame each.
void start_screen(void)
{
    Draw_Main_Screen();
    ASSERT_EQ(Next_P(), 1);
    Draw_Menu_Line();
    Out_All_Disp();
    Cur_NO = 0;
    Out_Hot();
    frames_end();
}

void page(int16_t (*load)(void))
{
    if (load() == 1) {
        Out_All_Disp();
        Out_Hot();
    }
    frames_end();
}

void bar(int step)
{
    if (Cur_NO + step >= 0 && Cur_NO + step < All_Row && !Is_End_Marker(Cur_NO + step)) {
        Out_Mon();
        Cur_NO += step;
        Out_Hot();
    }
    frames_end();
}

constexpr size_t kSides = sizeof kFrameSides / sizeof kFrameSides[0];

TEST_F(PageFrames, BothSidesAsTheyWereSentByteForByte)
{
    const FrameDigest expected[kSides] = {
        {9532, 0xbe45f3ab010132c0ull, 9975, 0xee8ebcd0e91f9e48ull},
        {6186, 0xe2bae9d26042482cull, 10262, 0xa885b70e836a4cfeull},
        {9841, 0xac92208cfba59106ull, 10262, 0xa885b70e836a4cfeull},
        {6534, 0x1c2f0f7998c5020aull, 9975, 0xee8ebcd0e91f9e48ull},
        {8855, 0x04c3d91711b868c1ull, 22793, 0xe1c51e594912f01cull},
    };
    for (size_t s = 0; s < kSides; ++s) {
        SCOPED_TRACE(kFrameSides[s].name);
        Cur_User_P = -1;
        Cur_NO = 0;
        frames_start(kFrameSides[s]);
        start_screen();
        bar(+1);
        bar(+1);
        bar(-1);
        page(Next_P);
        page(Pront_P);
        page(Next_P);
        page(Next_P);   // the short last page
        for (int i = 0; i < 5; ++i) bar(+1);   // stops at the last user
        page(Next_P);   // nothing: the last page is shown
        ASSERT_EQ(truncate(path_.c_str(), 20 * 1016 + 500), 0);
        page(Pront_P);  // rows of records no longer there are blank
        page(Pront_P);
        const FrameDigest got = frames_digest();
        EXPECT_TRUE(got == expected[s]) << "got " << frames_digest_text(got);
        for (const FrameWrites &f : frames_writes()) EXPECT_LE(f.writes, 1u) << f.bytes;
        ASSERT_TRUE(write_users_bbs(path_, table_users()));
    }
}

}  // namespace
