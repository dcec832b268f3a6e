// How NOEDIT.TXT is found and judged, the one judgement the door's start
// and the sysop's tool share: found in any letter case; read as GB2312
// (GBK pairs too), UTF-8 or UTF-16 with its mark; and every way a list can
// be there and not be read (a directory, a FIFO, a link to nothing, bytes
// of no charset, a NUL, UTF-16 that does not decode, two lists) gives a
// list that protects everyone, with the cause in the one line that
// describes it.  A missing list protects nobody.
#include "users/noedit.h"
#include "users/noedit_open.h"

#include "kit/board/file_charset.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// UTF-16 of ASCII text (and of 王芳, U+738B U+82B3) with its byte-order mark.
std::string utf16(const std::string &ascii, bool big_endian, bool with_wang_fang = false)
{
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    auto unit = [&](unsigned u) {
        const char hi = (char)(u >> 8), lo = (char)(u & 0xFF);
        out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    };
    for (char c : ascii) unit((unsigned char)c);
    if (with_wang_fang) {
        unit(0x738B);
        unit(0x82B3);
        unit('\r');
        unit('\n');
    }
    return out;
}

void write(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), 0644);
}

class NoEditOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(start_, sizeof start_), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    void TearDown() override
    {
        Close_No_Edit_List();
        file_charset_set(FILE_CHARSET_AUTO);
        EXPECT_EQ(chdir(start_), 0);
    }
    std::string describe()
    {
        char text[2048];
        Describe_No_Edit_List(text, sizeof text);
        return text;
    }
    TempDir dir;
    char start_[1024];
};

TEST_F(NoEditOpen, ReadableListsInAnyCaseAndCharset)
{
    const std::string gb = "Guest\r\n王芳\r\n";   // GB2312 bytes of the user file
    struct Case {
        const char *what;
        const char *name;
        std::string bytes;
        FileCharset setting;
        const char *reading;   // as the line says it
        int names;
    } cases[] = {
        {"GB2312", "NOEDIT.TXT", gb, FILE_CHARSET_AUTO, "read as GB2312, 2 names", 2},
        {"copied from a DOS board in small letters", "noedit.txt", gb, FILE_CHARSET_AUTO,
         "read as GB2312, 2 names", 2},
        {"in mixed case", "NoEdit.Txt", gb, FILE_CHARSET_AUTO, "read as GB2312, 2 names", 2},
        {"UTF-8 with its mark", "NOEDIT.TXT", "\xEF\xBB\xBF" "Guest\r\n" + file_charset_gb_to_utf8("王芳\r\n", 6),
         FILE_CHARSET_AUTO, "read as UTF-8, 2 names", 2},
        {"UTF-16LE with its mark", "NOEDIT.TXT", utf16("Guest\r\n", false, true), FILE_CHARSET_AUTO,
         "read as UTF-16LE, 2 names", 2},
        {"UTF-16BE with its mark, whatever FileCharset says", "NOEDIT.TXT", utf16("Guest\r\n", true, true),
         FILE_CHARSET_GB2312, "read as UTF-16BE, 2 names", 2},
        // A board whose user file holds GBK names may list them.
        {"a GBK name", "NOEDIT.TXT", gb + "\x81\x40\x95\x7E\r\n", FILE_CHARSET_AUTO, "read as GB2312, 3 names", 3},
        {"bytes after a Ctrl-Z are never read", "NOEDIT.TXT", gb + "\x1A\xFF\x00\xFF", FILE_CHARSET_AUTO,
         "read as GB2312, 2 names", 2},
        {"an empty list", "NOEDIT.TXT", "", FILE_CHARSET_AUTO, "read as GB2312, 0 names", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write(dir.file(c.name), c.bytes);
        file_charset_set(c.setting);
        Open_No_Edit_List();
        EXPECT_EQ(No_Edit_List.found, NOEDIT_READ) << No_Edit_List.why;
        EXPECT_EQ(No_Edit_All, 0);
        EXPECT_EQ(describe(), dir.file(c.name) + " (the door's directory) " + c.reading);
        EXPECT_EQ(No_Edit_List.names, c.names);
        EXPECT_EQ(Find_NO_Edit("GUEST"), c.names > 0 ? 1 : 0);
        EXPECT_EQ(Find_NO_Edit("王芳"), c.names > 0 ? 1 : 0);
        EXPECT_EQ(Find_NO_Edit("Tom"), 0);
        Close_No_Edit_List();
        unlink(dir.file(c.name).c_str());
    }
}

TEST_F(NoEditOpen, ListThatIsThereButNotReadProtectsEveryone)
{
    const std::string list = dir.file("NOEDIT.TXT");
    struct Case {
        const char *what;
        void (*make)(const std::string &list);
        FileCharset setting;
        const char *why;   // the cause, as the line gives it
    } cases[] = {
        {"a directory", [](const std::string &l) { mkdir(l.c_str(), 0755); }, FILE_CHARSET_AUTO,
         "a directory, not a file"},
        {"a FIFO", [](const std::string &l) { mkfifo(l.c_str(), 0644); }, FILE_CHARSET_AUTO, "not a regular file"},
        {"a symbolic link to nothing",
         [](const std::string &l) { EXPECT_EQ(symlink("/nonexistent/list", l.c_str()), 0); }, FILE_CHARSET_AUTO, "a symbolic link to /nonexistent/list, which is not there"},
        {"a byte of no charset", [](const std::string &l) { write(l, "Guest\r\n\x80Tom\r\n"); }, FILE_CHARSET_AUTO,
         "byte 0x80 at offset 7 is neither GB2312 nor UTF-8"},
        {"a lead byte at the end", [](const std::string &l) { write(l, "Guest\r\n\xB0"); }, FILE_CHARSET_AUTO,
         "byte 0xB0 at offset 7 is neither GB2312 nor UTF-8"},
        {"GB2312 where FileCharset says UTF-8", [](const std::string &l) { write(l, "王芳\r\n"); },
         FILE_CHARSET_UTF8,
         "byte 0xCD at offset 0 is not UTF-8, which the file is read as (FileCharset in door.cfg)"},
        {"a UTF-8 mark before GB2312", [](const std::string &l) { write(l, "\xEF\xBB\xBF王芳\r\n"); },
         FILE_CHARSET_AUTO, "byte 0xCD at offset 3 is not UTF-8, which the file is read as"},
        {"no GB2312 where FileCharset says GB2312", [](const std::string &l) { write(l, "Tom\xFF\r\n"); },
         FILE_CHARSET_GB2312,
         "byte 0xFF at offset 3 is not GB2312, which the file is read as (FileCharset in door.cfg)"},
        {"a NUL byte", [](const std::string &l) { write(l, std::string("Guest\r\nT\0m\r\n", 12)); },
         FILE_CHARSET_AUTO, "a NUL byte at offset 8: no text (UTF-16 without a byte-order mark?)"},
        {"UTF-16 without its mark", [](const std::string &l) { write(l, std::string("G\0u\0e\0s\0t\0", 10)); },
         FILE_CHARSET_AUTO, "a NUL byte at offset 1: no text (UTF-16 without a byte-order mark?)"},
        {"UTF-16 with a lone surrogate",
         [](const std::string &l) { write(l, utf16("Guest", false) + std::string("\x00\xD8", 2)); }, FILE_CHARSET_AUTO, "UTF-16 with a byte-order mark, but a lone surrogate at offset 12"},
        {"UTF-16 cut in a character", [](const std::string &l) { write(l, utf16("Guest", false) + "T"); },
         FILE_CHARSET_AUTO, "UTF-16 with a byte-order mark, but an odd number of bytes"},
        {"longer than any list", [](const std::string &l) { write(l, std::string((4u << 20) + 1, 'x')); },
         FILE_CHARSET_AUTO, "longer than 4 MiB, which no list of names is"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.make(list);
        file_charset_set(c.setting);
        Open_No_Edit_List();
        EXPECT_EQ(No_Edit_List.found, NOEDIT_UNREADABLE);
        EXPECT_EQ(describe(), list + " (the door's directory) cannot be read: " + c.why +
                                  ": nobody's level can be changed");
        EXPECT_EQ(No_Edit_All, 1);
        EXPECT_EQ(nfp, nullptr);
        EXPECT_EQ(Find_NO_Edit("Tom"), 1) << "a name the list may hold";
        EXPECT_EQ(Find_NO_Edit(""), 1);
        Close_No_Edit_List();
        if (rmdir(list.c_str()) != 0) unlink(list.c_str());
    }
}

// Two lists side by side (a DOS board's NOEDIT.TXT and a Linux editor's
// noedit.txt): the door cannot tell which one the sysop means, so it
// takes neither for the whole truth.  One file under two names is one list.
TEST_F(NoEditOpen, TwoListsProtectEveryoneButOneFileUnderTwoNamesIsOne)
{
    write(dir.file("NOEDIT.TXT"), "Guest\r\n");
    ASSERT_EQ(symlink("NOEDIT.TXT", dir.file("noedit.txt").c_str()), 0);
    Open_No_Edit_List();
    EXPECT_EQ(No_Edit_List.found, NOEDIT_READ) << describe();
    EXPECT_EQ(Find_NO_Edit("Tom"), 0);

    unlink(dir.file("noedit.txt").c_str());
    write(dir.file("noedit.txt"), "Tom\r\n");
    Open_No_Edit_List();
    EXPECT_EQ(No_Edit_List.found, NOEDIT_UNREADABLE);
    const std::string text = describe();
    EXPECT_NE(text.find(" (the door's directory) is a list too, and the door cannot tell which is meant (keep "
                        "one): nobody's level can be changed"),
              std::string::npos)
        << text;
    EXPECT_EQ(Find_NO_Edit("Nobody"), 1);
}

TEST_F(NoEditOpen, NoListProtectsNobodyAndSaysWhereItLooked)
{
    write(dir.file("NOEDIT.BAK"), "Tom\r\n");
    Open_No_Edit_List();
    EXPECT_EQ(No_Edit_List.found, NOEDIT_NONE);
    EXPECT_EQ(describe(), "no NOEDIT.TXT in " + dir.path() + " (the door's directory): every user's level can be "
                                                             "changed");
    EXPECT_EQ(No_Edit_All, 0);
    EXPECT_EQ(Find_NO_Edit("Tom"), 0);
}

// Others may write it: not read at all, and nobody is changed meanwhile
// (the door does not start; the tool refuses).
TEST_F(NoEditOpen, ListOthersMayWriteIsNotRead)
{
    write(dir.file("NOEDIT.TXT"), "Guest\r\n");
    ASSERT_EQ(chmod(dir.file("NOEDIT.TXT").c_str(), 0664), 0);
    Open_No_Edit_List();
    EXPECT_EQ(No_Edit_List.found, NOEDIT_UNTRUSTED);
    EXPECT_EQ(describe().rfind("Settings file " + dir.file("NOEDIT.TXT") + " not used: it belongs to ", 0), 0u)
        << describe();
    EXPECT_EQ(nfp, nullptr);
    EXPECT_EQ(Find_NO_Edit("Tom"), 1);
}

}  // namespace
