// The level change's two pure steps: the typed level's value and the
// record's write-back, which must change bytes 450 and 451 and nothing else,
// reach the file at once, and never write where no whole record is.
#include "tests/support/board_fixture.h"
#include "notice/level_change.h"
#include "notice/level_write.h"
#include "tests/support/pty_harness.h"
#include "tools/board_files.h"
#include "users/page_table.h"
#include "users/users_bbs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {


// Only a whole number is a level; anything else the field admits (digits,
// '+', '-', '.') reads as LEVEL_NOT_WHOLE, never as its whole part.
TEST(LevelFromText, TakesOnlyWholeNumbers)
{
    constexpr int32_t NOT_WHOLE = LEVEL_NOT_WHOLE;
    struct Case {
        const char *text;
        int32_t level;
    } cases[] = {
        {"0", 0},       {"", 0},          {"256", 256},  {"300", 300},       {"-1", -1},
        {"+7", 7},      {" 99", 99},      {"-300", -300},                    {"255", 255},
        {"999999", 999999},               {"-0", 0},
        {"12.5", NOT_WHOLE},              {"1.5", NOT_WHOLE},                {"12.", NOT_WHOLE},
        {".5", NOT_WHOLE},                {"5-3", NOT_WHOLE},                {"--1", NOT_WHOLE},
        {"+", NOT_WHOLE},                 {"-", NOT_WHOLE},                  {".", NOT_WHOLE},
        // Far beyond any field: held at a billion instead of overflowing.
        {"99999999999999999999", 1000000000}, {"-99999999999999999999", -1000000000},
    };
    for (const Case &c : cases) EXPECT_EQ(Level_From_Text(c.text), c.level) << '"' << c.text << '"';
}

class WriteBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file("USERS.BBS");
        users_ = {{"Sysop"}, {"张伟"}, {"Alexander Montgomery Worthington Jr"}};
        for (BoardUser &u : users_) u.security = 50;
        ASSERT_TRUE(write_users_bbs(path_, users_));
        ASSERT_EQ(Open_User_File(path_.c_str()), 1);
    }
    void TearDown() override
    {
        if (ufp) fclose(ufp);
        ufp = nullptr;
    }
    // What the loop leaves in My_Users: the converted record of some user.
    void converted_copy_of(int32_t pos)
    {
        ASSERT_EQ(Read_User_At(pos), 1);
        Convert_User_Name();
    }

    TempDir dir_;
    std::string path_;
    std::vector<BoardUser> users_;
};

// Only the two Security bytes differ, the name stays length-prefixed (also a
// 35-character one), and the change is in the file while ufp stays open.
TEST_F(WriteBack, ChangesOnlyTheLevelBytesAndFlushes)
{
    for (int32_t index : {0, 2}) {
        SCOPED_TRACE(index);
        std::string before = read_file(path_);
        converted_copy_of(index * 1016);
        New_SE = 201;
        EXPECT_EQ(ChangSE_atall(index * 1016), 1);
        std::string after = read_file(path_);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); i++) {
            size_t in_record = i - (size_t)index * 1016;
            if (i >= (size_t)index * 1016 && (in_record == 450 || in_record == 451)) continue;
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
        EXPECT_EQ((uint8_t)after[index * 1016 + 450], 201);
        EXPECT_EQ((uint8_t)after[index * 1016 + 451], 0);
    }
}

TEST_F(WriteBack, ChangSEUsesTheSelectionBar)
{
    Cur_User_P = 0;
    Cur_NO = 1;
    converted_copy_of(1016);
    New_SE = 44;
    EXPECT_EQ(ChangSE(), 1);
    EXPECT_EQ((uint8_t)read_file(path_)[1016 + 450], 44);
}

// A position at or behind the end of the file, or on a trailing fragment,
// holds no user: the file is not written and does not grow.
TEST_F(WriteBack, NeverWritesWhereNoWholeRecordIs)
{
    fclose(ufp);
    std::string fragment = user_record({"Tom"}).substr(0, 500);
    std::ofstream(path_, std::ios::binary | std::ios::app) << fragment;
    ASSERT_EQ(Open_User_File(path_.c_str()), 1);
    std::string before = read_file(path_);
    New_SE = 99;
    for (int32_t pos : {3 * 1016, 4 * 1016, 100 * 1016, -1}) {
        SCOPED_TRACE(pos);
        EXPECT_EQ(ChangSE_atall(pos), 0);
        EXPECT_EQ(read_file(path_), before);
    }
}

// The board may change a record while the door runs.  The write-back re-reads
// the record from the file, not from what the stream cached when the page was
// loaded, so the board's change survives and only the level is the door's.
TEST_F(WriteBack, KeepsWhatTheBoardChangedAfterThePageWasLoaded)
{
    Cur_User_P = -1;
    ASSERT_EQ(Next_P(), 1);   // caches the first records in the stream
    converted_copy_of(1016);
    {
        std::fstream board(path_, std::ios::binary | std::ios::in | std::ios::out);
        board.seekp(1016 + 440);   // Credit
        board.write("\x39\x30\x00\x00", 4);
    }
    New_SE = 77;
    EXPECT_EQ(ChangSE_atall(1016), 1);
    std::string after = read_file(path_);
    EXPECT_EQ(after.substr(1016 + 440, 4), std::string("\x39\x30\x00\x00", 4));
    EXPECT_EQ((uint8_t)after[1016 + 450], 77);
}

}  // namespace
