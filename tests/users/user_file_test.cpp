// The user file as the door reads it: name conversion, whole-record reads,
// paging through files of every shape, row text, and the search.
#include "users/gb_text.h"
#include "users/page_table.h"
#include "users/search.h"
#include "users/users_bbs.h"
#include "tools/board_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Records as the board writes them; the bytes the door never reads carry
// the board writer's filler pattern.
using TestUser = BoardUser;

std::string record_bytes(const TestUser &u) { return user_record(u); }

std::vector<TestUser> numbered_users(int count)
{
    std::vector<TestUser> users;
    for (int i = 0; i < count; i++) users.push_back({"USER " + std::to_string(i)});
    return users;
}

class UserFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/door-users-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/USERS.BBS";
        Cur_User_P = -1;
        Cur_NO = 0;
    }
    void TearDown() override
    {
        if (ufp) fclose(ufp);
        ufp = nullptr;
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    // Writes the users (and a trailing fragment of tail bytes) and opens it.
    void open_file(const std::vector<TestUser> &users, size_t tail = 0)
    {
        write_file(users, tail);
        ASSERT_EQ(Open_User_File(path_.c_str()), 1);
    }
    void write_file(const std::vector<TestUser> &users, size_t tail = 0)
    {
        std::string bytes;
        for (const TestUser &u : users) bytes += record_bytes(u);
        bytes += std::string(tail, 'F');
        FILE *f = fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    std::string row(int r) const { return All_Disp[r]; }
    std::string dir_, path_;
};

// The board's setting may name the file the DOS way: the drive letter is
// dropped and backslashes separate directories.
TEST_F(UserFile, OpensTheBoardsDosPath)
{
    write_file(numbered_users(1));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string parent = dir_.substr(0, dir_.rfind('/'));
    std::string leaf = dir_.substr(dir_.rfind('/') + 1);
    ASSERT_EQ(chdir(parent.c_str()), 0);
    for (std::string setting : {"C:" + leaf + "\\USERS.BBS", leaf + "\\USERS.BBS"}) {
        SCOPED_TRACE(setting);
        EXPECT_EQ(Open_User_File(setting.c_str()), 1);
        if (ufp) fclose(ufp);
        ufp = nullptr;
    }
    EXPECT_EQ(Open_User_File("C:\\NO\\SUCH\\USERS.BBS"), 0);
    ASSERT_EQ(chdir(cwd), 0);
}

/* ==== Name conversion ==== */

TEST(NameConversion, LengthPrefixedBecomesTerminated)
{
    struct Case {
        uint8_t length;
        std::string stored;   // bytes 1.. of the field
        std::string expected;
    };
    const Case cases[] = {
        {0, "JUNK", ""},
        {3, "BOBxyz", "BOB"},
        {4, "张三", "张三"},
        {35, std::string(35, 'N'), std::string(35, 'N')},
        // A damaged length byte counts as 35: the conversion stays in the field.
        {200, std::string(35, 'D'), std::string(35, 'D')},
    };
    for (const Case &c : cases) {
        memset(&My_Users, 0x77, sizeof My_Users);
        My_Users.Name[0] = c.length;
        memcpy(My_Users.Name + 1, c.stored.data(), c.stored.size());
        Convert_User_Name();
        EXPECT_EQ(std::string((const char *)My_Users.Name), c.expected) << int(c.length);
        // The next field is untouched.
        EXPECT_EQ(My_Users.Location[0], 0x77) << int(c.length);
    }
}

/* ==== Whole-record reads ==== */

TEST_F(UserFile, TrailingFragmentIsNoRecord)
{
    open_file(numbered_users(2), 500);
    EXPECT_EQ(Read_User_At(1016), 1);
    EXPECT_EQ(Read_User_At(2 * 1016), 0);
    ASSERT_EQ(Read_User_At(0), 1);
    EXPECT_EQ(Read_Next_User(), 1);
    EXPECT_STREQ((const char *)My_Users.Name, "USER 1");
    EXPECT_EQ(Read_Next_User(), 0);
}

// A page's records in one read: whole records only, fewer where the file
// ends, none behind its end; the bytes are the file's, names as stored.
TEST_F(UserFile, RecordsOfAPageInOneRead)
{
    struct Case {
        int users;
        size_t tail;
        int32_t first;   // record index
        int16_t count;
        int16_t expected;
    };
    const Case cases[] = {
        {40, 0, 0, 18, 18},    {40, 0, 36, 18, 4},    {40, 500, 36, 18, 4},
        {36, 1015, 18, 18, 18}, {36, 1015, 36, 18, 0}, {40, 0, 40, 18, 0},
        {40, 0, 1000, 18, 0},  {0, 0, 0, 18, 0},      {5, 0, 4, 1, 1},
        {5, 0, 2, 0, 0},
    };
    static USERSrecord records[PAGE_ROWS];
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.users) + "+" + std::to_string(c.tail) + " from " +
                     std::to_string(c.first));
        if (ufp) fclose(ufp);
        open_file(numbered_users(c.users), c.tail);
        memset(records, 0, sizeof records);
        ASSERT_EQ(Read_User_Records(c.first * 1016, records, c.count), c.expected);
        for (int i = 0; i < c.expected; i++) {
            const std::string want = record_bytes({"USER " + std::to_string(c.first + i)});
            EXPECT_EQ(std::string((const char *)&records[i], sizeof records[i]), want) << i;
        }
    }
    EXPECT_EQ(Read_User_Records(-1, records, 1), 0);
}

// A record written through the stream and not yet flushed is in what the
// next page read gets.
TEST_F(UserFile, PageReadSeesWhatTheStreamWrote)
{
    open_file(numbered_users(20));
    ASSERT_EQ(Read_User_At(3 * 1016), 1);
    My_Users.Security = 77;
    ASSERT_EQ(fseek(ufp, 3 * 1016, SEEK_SET), 0);
    ASSERT_EQ(fwrite(&My_Users, 1, sizeof My_Users, ufp), sizeof My_Users);
    ASSERT_EQ(Next_P(), 1);
    EXPECT_EQ(row(3).substr(48), "   77");
}

/* ==== Paging ==== */

TEST_F(UserFile, FirstPageOfShortFileEndsInMarkers)
{
    open_file(numbered_users(5));
    ASSERT_EQ(Next_P(), 1);
    EXPECT_EQ(Cur_User_P, 0);
    EXPECT_EQ(Cur_NO, 0);
    EXPECT_EQ(row(4).substr(0, 7), " USER 4");
    for (int r = 5; r < PAGE_ROWS; r++) EXPECT_TRUE(Is_End_Marker(r)) << r;
    EXPECT_FALSE(Is_End_Marker(4));
    EXPECT_EQ(Next_P(), 0);
    EXPECT_EQ(Cur_User_P, 0);
}

TEST_F(UserFile, PagesOfEighteenTimesNPlusK)
{
    struct Case {
        int users;
        size_t tail;
        int pages;
        int last_page_users;
    };
    const Case cases[] = {
        {0, 0, 0, 0},  {0, 1015, 0, 0}, {1, 0, 1, 1},     {18, 0, 1, 18},
        {36, 0, 2, 18}, {36, 700, 2, 18}, {40, 0, 3, 4},  {40, 1015, 3, 4},
    };
    for (const Case &c : cases) {
        if (ufp) fclose(ufp);
        Cur_User_P = -1;
        open_file(numbered_users(c.users), c.tail);
        int pages = 0;
        while (Next_P() == 1) pages++;
        ASSERT_EQ(pages, c.pages) << c.users << "+" << c.tail;
        if (pages == 0) continue;
        EXPECT_EQ(Cur_User_P, c.pages - 1);
        for (int r = 0; r < PAGE_ROWS; r++) {
            bool user_row = r < c.last_page_users;
            EXPECT_EQ(Is_End_Marker(r), !user_row) << c.users << " row " << r;
            if (user_row) {
                std::string name = "USER " + std::to_string((c.pages - 1) * 18 + r);
                EXPECT_EQ(row(r).substr(1, name.size()), name);
            }
        }
    }
}

TEST_F(UserFile, PreviousPageBackToFirstAndNotBeyond)
{
    open_file(numbered_users(40));
    EXPECT_EQ(Pront_P(), 0);   // nothing loaded yet
    ASSERT_EQ(Next_P(), 1);
    EXPECT_EQ(Pront_P(), 0);   // page 0
    EXPECT_EQ(Cur_User_P, 0);
    ASSERT_EQ(Next_P(), 1);
    ASSERT_EQ(Next_P(), 1);
    Cur_NO = 3;
    ASSERT_EQ(Pront_P(), 1);
    EXPECT_EQ(Cur_User_P, 1);
    EXPECT_EQ(Cur_NO, 0);
    EXPECT_EQ(row(0).substr(1, 7), "USER 18");
    EXPECT_EQ(row(17).substr(1, 7), "USER 35");
}

// End loads the page that holds the last whole record, Home page 0; each
// does nothing on its own page.
TEST_F(UserFile, LastAndFirstPageOfEveryShape)
{
    struct Case {
        int users;
        size_t tail;
        int last_page;
    };
    const Case cases[] = {
        {1, 0, 0}, {18, 0, 0}, {19, 0, 1}, {36, 0, 1}, {36, 1015, 1}, {37, 0, 2}, {54, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.users) + "+" + std::to_string(c.tail));
        if (ufp) fclose(ufp);
        Cur_User_P = -1;
        open_file(numbered_users(c.users), c.tail);
        ASSERT_EQ(Next_P(), 1);
        EXPECT_EQ(First_P(), 0) << "Home on the first page";
        EXPECT_EQ(Last_P(), c.last_page > 0 ? 1 : 0);
        EXPECT_EQ(Cur_User_P, c.last_page);
        const std::string first = "USER " + std::to_string(c.last_page * 18);
        EXPECT_EQ(row(0).substr(1, first.size()), first);
        const int on_last = c.users - c.last_page * 18;
        for (int r = 0; r < PAGE_ROWS; r++) EXPECT_EQ(Is_End_Marker(r), r >= on_last) << r;
        Cur_NO = 0;
        EXPECT_EQ(Last_P(), 0) << "End on the last page";
        EXPECT_EQ(Next_P(), 0);
        EXPECT_EQ(First_P(), c.last_page > 0 ? 1 : 0);
        EXPECT_EQ(Cur_User_P, 0);
        EXPECT_EQ(row(0).substr(1, 6), "USER 0");
    }

    // The file shrinks while a later page is shown: End goes back to the
    // page that is now the last; an empty file has none.
    if (ufp) fclose(ufp);
    Cur_User_P = -1;
    open_file(numbered_users(60));
    ASSERT_EQ(Next_P(), 1);
    ASSERT_EQ(Last_P(), 1);
    EXPECT_EQ(Cur_User_P, 3);
    ASSERT_EQ(truncate(path_.c_str(), 20 * 1016), 0);
    ASSERT_EQ(Last_P(), 1);
    EXPECT_EQ(Cur_User_P, 1);
    EXPECT_EQ(row(1).substr(1, 7), "USER 19");
    EXPECT_TRUE(Is_End_Marker(2));
    ASSERT_EQ(truncate(path_.c_str(), 0), 0);
    EXPECT_EQ(Last_P(), 0);
    EXPECT_EQ(Cur_User_P, 1) << "nothing changes";
}

TEST_F(UserFile, PreviousPageOfShrunkFileShowsBlankRows)
{
    open_file(numbered_users(40));
    ASSERT_EQ(Next_P(), 1);
    ASSERT_EQ(Next_P(), 1);
    ASSERT_EQ(Next_P(), 1);
    // The file shrinks to 20 records while page 2 is on screen.
    ASSERT_EQ(truncate(path_.c_str(), 20 * 1016), 0);
    ASSERT_EQ(Pront_P(), 1);
    EXPECT_EQ(row(1).substr(1, 7), "USER 19");
    EXPECT_EQ(row(2), std::string(55, ' '));
    EXPECT_FALSE(Is_End_Marker(2));
    EXPECT_EQ(row(17), std::string(55, ' '));
}

TEST_F(UserFile, SelectedRecordFollowsPagePosition)
{
    open_file(numbered_users(40));
    ASSERT_EQ(Next_P(), 1);
    ASSERT_EQ(Next_P(), 1);
    Cur_NO = 5;
    // A search moves the stream; the bar still reads its own record.
    ASSERT_GE(Fild_User_atall("USER 2"), 0);
    EXPECT_EQ(Out_User_Record(), 1);
    EXPECT_TRUE(Selected_User_Exists());
    EXPECT_STREQ((const char *)My_Users.Name, "USER 23");
    EXPECT_EQ(Selected_User_Pos(), 23 * 1016);
    ASSERT_EQ(truncate(path_.c_str(), 23 * 1016 + 100), 0);
    Out_User_Record();
    EXPECT_FALSE(Selected_User_Exists());
}

/* ==== Row text ==== */

TEST(RowText, FormatAndCut)
{
    struct Case {
        TestUser user;
        std::string expected;
    };
    const Case cases[] = {
        {{"BOB", 10, 3, 120, 50, 20, 1},
         " BOB                   10     3     120      50    20"},
        {{"NEWBIE", 1, 0, 0, 0, 5, 2},
         "+NEWBIE            *    1     0       0       0     5"},
        // A longer name is cut to its 18 columns, so the numbers stay put.
        {{std::string(35, 'L'), 10, 3, 120, 50, 20, 1},
         " " + std::string(18, 'L') + "    10     3     120      50    20"},
        // A cut that would split a pair leaves the pair out and pads.
        {{"A" + std::string(34, '\xD5'), 10, 3, 120, 50, 20, 2},
         " A" + std::string(16, '\xD5') + " *   10     3     120      50    20"},
        // Numbers wider than their columns: the row is cut at 55 bytes.
        {{std::string(33, 'L') + "\xD5\xC5", 123456789, 3, 120, 50, 20, 2},
         " " + std::string(18, 'L') + "*123456789     3     120      50    "},
    };
    for (const Case &c : cases) {
        std::string bytes = record_bytes(c.user);
        memcpy(&My_Users, bytes.data(), sizeof My_Users);
        Convert_User_Name();
        char text[ROW_TEXT_SIZE];
        Format_User_Row(text);
        EXPECT_EQ(std::string(text), c.expected);
        EXPECT_LE(strlen(text), 55u);
    }
}

TEST(RowText, CutNeverSplitsAPair)
{
    std::string text = "A" + std::string(60, '\xB0');   // A then 30 pairs
    EXPECT_EQ(Cut_Gb_Text(text.c_str(), 55), 55u);       // A + 27 pairs
    EXPECT_EQ(Cut_Gb_Text(text.c_str() + 1, 55), 54u);   // 27 pairs, not 27.5
    EXPECT_EQ(Cut_Gb_Text("short", 55), 5u);
}

/* ==== Search ==== */

TEST_F(UserFile, SearchFindsFirstMatchFolded)
{
    open_file({{"Alice"}, {"xxABxx"}, {"aB"}, {"张三"}, {"BOB"}, {"张三丰"}}, 300);
    struct Case {
        const char *text;
        int32_t expected;
        const char *name;
    };
    const Case cases[] = {
        {"ab", 1 * 1016, "xxABxx"},
        {"AB", 1 * 1016, "xxABxx"},
        {"", 0, "Alice"},
        {"bob", 4 * 1016, "BOB"},
        {"张三", 3 * 1016, "张三"},
        {"三丰", 5 * 1016, "张三丰"},
        {"zzz", -1, nullptr},
        {"FFF", -1, nullptr},   // the trailing fragment is never searched
        {"xxABxx-and-a-lot-more-than-thirty-five-bytes", -1, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Fild_User_atall(c.text), c.expected) << c.text;
        if (c.name) {
            EXPECT_STREQ((const char *)My_Users.Name, c.name);
            EXPECT_EQ(ftell(ufp), c.expected + 1016) << "stream stands behind the record";
        } else {
            EXPECT_EQ(ftell(ufp), 0) << "stream back at the start";
        }
    }
}

TEST_F(UserFile, SearchOfEmptyOrFragmentFileFindsNothing)
{
    open_file({}, 0);
    EXPECT_EQ(Fild_User_atall(""), -1);
    fclose(ufp);
    open_file({}, 1015);
    EXPECT_EQ(Fild_User_atall(""), -1);
}

TEST(Folding, OnlyAsciiLetters)
{
    char text[] = "abz AZ 09 {} \xB0\xA1\xD5\xC5 m";
    Fold_Ascii(text);
    EXPECT_STREQ(text, "ABZ AZ 09 {} \xB0\xA1\xD5\xC5 M");
}

}  // namespace
