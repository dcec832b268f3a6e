// The protected-user list: line reading in text mode and the lookup.
#include "users/noedit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

class NoEdit : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (nfp) fclose(nfp);
        nfp = nullptr;
        if (!path_.empty()) unlink(path_.c_str());
    }
    void use_list(const std::string &bytes)
    {
        if (nfp) fclose(nfp);
        char tmpl[] = "/tmp/door-noedit-XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
        close(fd);
        path_ = tmpl;
        nfp = fopen(path_.c_str(), "r");
        ASSERT_NE(nfp, nullptr);
    }
    std::string path_;
};

TEST_F(NoEdit, ReadALineResults)
{
    use_list("bob\r\nann\nlast");
    char Line[80];
    EXPECT_EQ(Read_A_Line(nfp, Line), 4);
    EXPECT_EQ(std::string(Line, 4), "bob\n");
    EXPECT_EQ(Read_A_Line(nfp, Line), 4);
    EXPECT_EQ(std::string(Line, 4), "ann\n");
    EXPECT_EQ(Read_A_Line(nfp, Line), 5);
    EXPECT_EQ(std::string(Line, 5), "last\xFF");
    EXPECT_EQ(Read_A_Line(nfp, Line), -1);
}

TEST_F(NoEdit, LongLineIsReadPastAndNeverMatches)
{
    std::string long_line(79, 'X');
    use_list(long_line + "Y\r\n" + long_line + "\nbob\n");
    char Line[80];
    EXPECT_EQ(Read_A_Line(nfp, Line), 0);
    EXPECT_EQ(Read_A_Line(nfp, Line), 80);   // 79 bytes fit with the line feed
    EXPECT_EQ(Read_A_Line(nfp, Line), 4);
    EXPECT_EQ(std::string(Line, 4), "bob\n");
    EXPECT_EQ(Find_NO_Edit((long_line + "Y").substr(0, 35).c_str()), 0);
    EXPECT_EQ(Find_NO_Edit("BOB"), 1);
}

TEST_F(NoEdit, Lookup)
{
    struct Case {
        const char *list;
        const char *name;
        int expected;
    };
    const Case cases[] = {
        {"bob\r\n", "BOB", 1},
        {"bob\r\n", "Bob", 1},
        {"bob \r\n", "BOB", 0},           // the space is part of the line
        {"ann\nbob\n", "bob", 1},         // LF alone
        {"ann\r\nbob", "BOB", 1},         // last line without a line feed
        {"ann\r\n\r\nbob\r\n", "", 1},    // an empty line is the empty name
        {"ann\r\nbob\r\n", "", 1},        // the empty tail after the last line feed
        {"ann\r\nbob", "", 0},
        {"ann\x1A" "bob\r\n", "BOB", 0},  // nothing after Ctrl-Z is read
        {"ann\x1A" "bob\r\n", "ANN", 1},
        {"\xD5\xC5\xC8\xFD\r\n", "\xD5\xC5\xC8\xFD", 1},
        {"\xD5\xC5\xC8\xFD\r\n", "\xD5\xC5\xC8", 0},
        {"bob\r\n", "BO", 0},
    };
    for (const Case &c : cases) {
        use_list(c.list);
        EXPECT_EQ(Find_NO_Edit(c.name), c.expected) << c.list << " / " << c.name;
        // Every lookup reads the list from its start.
        EXPECT_EQ(Find_NO_Edit(c.name), c.expected) << "again";
    }
}

TEST_F(NoEdit, NoListProtectsNobody)
{
    nfp = nullptr;
    EXPECT_EQ(Find_NO_Edit(""), 0);
    EXPECT_EQ(Find_NO_Edit("BOB"), 0);
}

}  // namespace
