// The check of the protected-user list against the user file: the names of
// the list that no record holds, compared as the lookup compares them
// (ASCII letters folded, the whole line), empty lines naming nobody, a line
// longer than any name in no record, a line that is a user's name but for
// blanks at its ends told apart (it protects nobody, though it looks
// right), a list read in two charsets counting a line once and found when
// either reading is a user's, and the whole file read even when the name is
// in its last record.
#include "users/noedit_check.h"

#include "tests/support/board_fixture.h"
#include "users/users_bbs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

FILE *list_of(const std::string &bytes)
{
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    return f;
}

class NoEditCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<BoardUser> users;
        for (int i = 0; i < 600; i++) users.push_back({"User " + std::to_string(i)});
        users.push_back({"Bob"});
        users.push_back({"张伟"});
        users.push_back({"LastOne"});   // in the last block of records
        ASSERT_TRUE(write_users_bbs(dir.file("USERS.BBS"), users));
        ASSERT_TRUE(Open_User_File(dir.file("USERS.BBS").c_str()));
    }
    void TearDown() override
    {
        if (ufp) fclose(ufp);
        ufp = nullptr;
    }
    // The names in no record, and after a "/" those that are a user's but
    // for blanks at their ends, each followed by "|".
    std::string missing(const std::vector<std::string> &readings, int *names)
    {
        std::vector<FILE *> lists;
        for (const std::string &r : readings) lists.push_back(r.empty() ? nullptr : list_of(r));
        No_Edit_Check result;
        Check_No_Edit_Names(lists.data(), (int)lists.size(), &result);
        for (FILE *f : lists)
            if (f) fclose(f);
        *names = result.names;
        std::string out;
        for (int i = 0; i < result.shown; i++) out += std::string(result.missing_name[i]) + "|";
        EXPECT_EQ(result.missing, result.shown);
        if (result.blanked == 0) return out;
        out += "/";
        for (int i = 0; i < result.blanked_shown; i++) out += std::string(result.blanked_name[i]) + "|";
        EXPECT_EQ(result.blanked, result.blanked_shown);
        return out;
    }
    TempDir dir;
};

TEST_F(NoEditCheck, NamesInNoRecord)
{
    const std::string too_long(40, 'x');
    struct Case {
        const char *what;
        std::vector<std::string> readings;
        int names;
        std::string missing;
    } cases[] = {
        {"every name a user's, letter case folded", {"bob\r\n张伟\r\nlastone\n"}, 3, ""},
        {"a name in no record", {"Bob\r\nBobby\r\n"}, 2, "Bobby|"},
        {"a space is part of a line", {"Bob \r\n"}, 1, "/Bob |"},
        {"blanks at both ends, a tab among them", {" \tbob \r\nBobby \r\n张伟\t\r\n"}, 3, "Bobby |/ \tbob |张伟\t|"},
        {"a blank inside a name is not trimmed", {"Last One\r\n"}, 1, "Last One|"},
        {"blanks alone name nobody's name", {"   \r\n"}, 1, "   |"},
        {"the same name with and without blanks", {"Bob\r\nBob \r\n"}, 2, "/Bob |"},
        {"empty lines name nobody", {"\r\n\r\nBob\r\n\r\n"}, 1, ""},
        {"a line longer than any name", {too_long + "\r\n"}, 1, too_long + "|"},
        {"a name twice", {"Nope\r\nNope\r\n"}, 2, "Nope|Nope|"},
        {"no list", {""}, 0, ""},
        // The same line in two readings: a user's in either, it is found.
        {"two readings, the second a user's", {"\xE9\xCC\r\n", "Bob\r\n"}, 1, ""},
        {"two readings, neither a user's", {"\xE9\xCC\r\n", "Nobody\r\n"}, 1, "\xE9\xCC|"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int names = -1;
        EXPECT_EQ(missing(c.readings, &names), c.missing);
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace
