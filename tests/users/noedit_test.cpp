// The protected-user list: line reading in text mode, the lookup, and a
// list whose bytes read both as UTF-8 and as GB2312.
#include "users/noedit.h"

#include "kit/board/file_charset.h"
#include "users/noedit_open.h"
#include "kit/odkit.h"
#include "tests/support/pty_harness.h"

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

// 赵波 saved in UTF-8 without a byte-order mark (E8B5 B5E6 B3A2) pairs
// into three GB2312 characters as well: under FileCharset auto a name in
// either reading is protected, so the list fails closed.  A mark, or a
// FileCharset the sysop set, leaves one reading.
TEST(NoEditReadings, ListThatReadsBothWaysProtectsEitherReading)
{
    const std::string utf8_name = reinterpret_cast<const char *>(u8"赵波");
    const std::string utf8_list = "Guest\r\n" + utf8_name + "\r\n";
    const std::string gb_name = "赵波";                  // the user file's GB2312 bytes
    const std::string gb_reading = utf8_name;            // the UTF-8 bytes taken as GB2312
    struct Case {
        const char *what;
        std::string list;
        FileCharset setting;
        bool gb_name_protected, gb_reading_protected;
        int reading;   // as the opening reports it
    } cases[] = {
        {"UTF-8 without a mark", utf8_list, FILE_CHARSET_AUTO, true, true, OD_TEXT_BOTH},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8_list, FILE_CHARSET_AUTO, true, false, OD_TEXT_UTF8},
        {"FileCharset UTF-8", utf8_list, FILE_CHARSET_UTF8, true, false, OD_TEXT_UTF8},
        {"FileCharset GB2312", utf8_list, FILE_CHARSET_GB2312, false, true, OD_TEXT_GB2312},
        {"GB2312, no valid UTF-8", "Guest\r\n" + gb_name + "\r\n", FILE_CHARSET_AUTO, true, false,
         OD_TEXT_GB2312},
    };
    TempDir dir;
    char start[1024];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *f = fopen("NOEDIT.TXT", "wb");
        ASSERT_NE(f, nullptr);
        fwrite(c.list.data(), 1, c.list.size(), f);
        fclose(f);
        file_charset_set(c.setting);
        Open_No_Edit_List();
        EXPECT_EQ(No_Edit_List.found, NOEDIT_READ) << No_Edit_List.why;
        EXPECT_EQ(No_Edit_List.reading, c.reading);
        EXPECT_EQ(nfp_other != nullptr, c.reading == OD_TEXT_BOTH);
        EXPECT_EQ(Find_NO_Edit(gb_name.c_str()), c.gb_name_protected ? 1 : 0);
        EXPECT_EQ(Find_NO_Edit(gb_reading.c_str()), c.gb_reading_protected ? 1 : 0);
        EXPECT_EQ(Find_NO_Edit("GUEST"), 1);
        EXPECT_EQ(Find_NO_Edit("Nobody"), 0);
        Close_No_Edit_List();
    }
    file_charset_set(FILE_CHARSET_AUTO);
    EXPECT_EQ(chdir(start), 0);
}

TEST_F(NoEdit, NoListProtectsNobody)
{
    nfp = nullptr;
    EXPECT_EQ(Find_NO_Edit(""), 0);
    EXPECT_EQ(Find_NO_Edit("BOB"), 0);
}

}  // namespace
