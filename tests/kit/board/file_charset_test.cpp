// The sysop's files in UTF-8: which files are taken as UTF-8, the
// conversion to GB2312 and back, door.cfg's own FileCharset line, and a
// drop file read as UTF-8 written back in UTF-8.  A tool's arguments and
// output in the locale's charset: refused when they cannot be GB2312,
// filtered and cut on character boundaries on the way out.
#include "tests/kit/board/dropfile_test_fixture.h"
#include "kit/board/keywords.h"
#include "kit/board/kit_config.h"

#include "kit/board/file_charset.h"
#include "tests/support/board_fixture.h"

namespace {

std::string u8(const char8_t *s) { return reinterpret_cast<const char *>(s); }

// How each text reads: GB2312, UTF-8, or both ways (valid UTF-8 and valid
// GB2312, no mark: read as GB2312, and the protected-user list asks both).
TEST(FileCharsetDetect, WhichFilesAreUtf8)
{
    const FileReading GB = FILE_READS_GB2312, UTF8 = FILE_READS_UTF8, BOTH = FILE_READS_BOTH;
    struct Case {
        const char *what;
        std::string bytes;
        FileCharset setting;
        FileReading reading;
    } cases[] = {
        {"UTF-8 Chinese", u8(u8"王芳\r\n"), FILE_CHARSET_AUTO, UTF8},
        {"a byte-order mark, ASCII behind it", "\xEF\xBB\xBFSysop\r\n", FILE_CHARSET_AUTO, UTF8},
        {"plain ASCII", "Sysop\r\n", FILE_CHARSET_AUTO, GB},
        {"GB2312 names", "王芳\r\n张伟\r\n", FILE_CHARSET_AUTO, GB},
        // GB2312 texts that are also valid UTF-8 (C2B3 C2B7, C2BD, ...).
        {"GB2312 鲁路, valid UTF-8 too", "鲁路\r\n", FILE_CHARSET_AUTO, BOTH},
        {"GB2312 陆 卢 楼 in ASCII", "Origin 陆 卢 楼 BBS\r\n", FILE_CHARSET_AUTO, BOTH},
        {"UTF-8 鲁路", u8(u8"鲁路\r\n"), FILE_CHARSET_AUTO, UTF8},
        // UTF-8 texts that are also valid GB2312 (赵波 E8B5 B5E6 B3A2).
        {"UTF-8 赵波, valid GB2312 too", "Guest\r\n" + u8(u8"赵波\r\n"), FILE_CHARSET_AUTO, BOTH},
        {"UTF-8 that pairs into GB2312 to its last byte", "\xC2\xB3\xC2\xB7\xC2\xB7", FILE_CHARSET_AUTO, BOTH},
        {"GB2312 鲁路 behind a byte-order mark", "\xEF\xBB\xBF\xC2\xB3", FILE_CHARSET_AUTO, UTF8},
        {"an overlong form is no UTF-8", "\xC0\xAF", FILE_CHARSET_AUTO, GB},
        {"a surrogate is no UTF-8", "\xED\xA0\x80", FILE_CHARSET_AUTO, GB},
        {"cut off at the end", u8(u8"王").substr(0, 2), FILE_CHARSET_AUTO, GB},
        {"forced GB2312", u8(u8"王芳"), FILE_CHARSET_GB2312, GB},
        {"forced GB2312 for a text that reads both ways", u8(u8"赵波"), FILE_CHARSET_GB2312, GB},
        {"forced UTF-8", "Sysop", FILE_CHARSET_UTF8, UTF8},
        {"forced UTF-8 for a text that reads both ways", "鲁路", FILE_CHARSET_UTF8, UTF8},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(file_charset_reading(c.bytes.data(), c.bytes.size(), c.setting), c.reading) << c.what;
        EXPECT_EQ(file_charset_is_utf8(c.bytes.data(), c.bytes.size(), c.setting), c.reading == UTF8)
            << c.what;
    }
}

TEST(FileCharsetConvert, BothWays)
{
    const std::string utf8 = "\xEF\xBB\xBF" + u8(u8"王芳 Wang\r\n\U0001F600");
    EXPECT_EQ(file_charset_utf8_to_gb(utf8.data(), utf8.size()), "王芳 Wang\r\n?");
    const std::string gb = "王芳 Wang\r\n";
    EXPECT_EQ(file_charset_gb_to_utf8(gb.data(), gb.size()), u8(u8"王芳 Wang\r\n"));
}

class FileCharsetFiles : public DropDir {
protected:
    void TearDown() override
    {
        file_charset_set(FILE_CHARSET_AUTO);
        DropDir::TearDown();
    }
    std::string read_as_gb(const std::string &name, bool config)
    {
        bool utf8 = false;
        FILE *f = file_charset_open_as_gb(fopen(name.c_str(), "r"), nullptr, config, &utf8);
        std::string text;
        if (!f) return "(none)";
        for (int c; (c = getc(f)) != EOF;) text.push_back((char)c);
        fclose(f);
        return (utf8 ? "utf8:" : "gb:") + text;
    }
};

// An argument typed in the locale's charset: UTF-8 converted, a character
// without a GB2312 form or a text that does not fit refused (-1), GB2312
// (any other locale) taken as it is.
TEST(LocaleText, ArgumentsToGb2312)
{
    struct Case {
        const char *what;
        std::string typed;
        bool utf8;
        size_t cap;
        long length;   // -1: refused
        std::string gb;
    } cases[] = {
        {"UTF-8 Chinese", u8(u8"张伟"), true, 36, 4, "张伟"},
        {"ASCII", "Tom", true, 36, 3, "Tom"},
        {"no GB2312 form", u8(u8"Zoë"), true, 36, -1, ""},
        {"malformed UTF-8", "\xE5\xBC", true, 36, -1, ""},
        {"fits exactly", u8(u8"张伟"), true, 5, 4, "张伟"},
        {"one byte short", u8(u8"张伟"), true, 4, -1, ""},
        {"GB2312 locale: bytes as they are", "张伟", false, 36, 4, "张伟"},
        {"GB2312 locale: UTF-8 bytes too", u8(u8"é"), false, 36, 2, u8(u8"é")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char out[64] = "x";
        EXPECT_EQ(file_charset_text_to_gb(c.typed.c_str(), out, c.cap, c.utf8), c.length);
        if (c.length >= 0) {
            EXPECT_EQ(std::string(out), c.gb);
        }
    }
}

// Output: GB2312 pairs as UTF-8 in a UTF-8 locale and as they are in any
// other; control bytes, 8-bit CSI and broken pairs as '?'; cut where the
// buffer ends, never inside a character.
TEST(LocaleText, OutputInTheLocale)
{
    struct Case {
        const char *what;
        std::string gb;
        bool utf8;
        size_t cap;
        std::string shown;
    } cases[] = {
        {"Chinese and ASCII", "张伟 Tom", true, 64, u8(u8"张伟 Tom")},
        {"GB2312 locale", "张伟 Tom", false, 64, "张伟 Tom"},
        {"controls and CSI", "a\x1b[2J\x9b\x07" "b", true, 64, "a?[2J??b"},
        {"a lead byte without its trail", "张\xd5", true, 64, u8(u8"张") + "?"},
        {"box drawing", "┏━┓", true, 64, u8(u8"┏━┓")},
        {"cut between characters", "张伟王芳", true, 8, u8(u8"张伟")},
        {"cut in GB2312", "张伟王", false, 6, "张伟"},
        {"nothing fits", "张", true, 3, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char out[64];
        EXPECT_EQ(file_charset_text_from_gb(c.gb.c_str(), out, c.cap, c.utf8), c.shown.size());
        EXPECT_EQ(std::string(out), c.shown);
    }
}

TEST_F(FileCharsetFiles, StreamsReadAsGb2312)
{
    write("a.txt", u8(u8"王芳\r\n"));
    EXPECT_EQ(read_as_gb("a.txt", false), "utf8:王芳\r\n");
    write("b.txt", "王芳\r\n");
    EXPECT_EQ(read_as_gb("b.txt", false), "gb:王芳\r\n");
    file_charset_set(FILE_CHARSET_GB2312);
    EXPECT_EQ(read_as_gb("a.txt", false), "gb:" + u8(u8"王芳\r\n")) << "the keyword forces GB2312";
    EXPECT_EQ(read_as_gb("missing.txt", false), "(none)");
}

TEST_F(FileCharsetFiles, ConfigFileOwnLineDecidesForIt)
{
    const std::string cfg = u8(u8"Origin 天涯海角\r\nFileCharset GB2312\r\n");
    write("door.cfg", cfg);
    EXPECT_EQ(read_as_gb("door.cfg", true), "gb:" + cfg);
    EXPECT_EQ(read_as_gb("door.cfg", false), "utf8:Origin 天涯海角\r\nFileCharset GB2312\r\n");
}

// A DOOR.SYS in UTF-8: the name reads as GB2312, and the file goes back in
// UTF-8 with its byte-order mark, the other lines byte for byte as they were
// (a character with no GB2312 form included).
TEST_F(FileCharsetFiles, Utf8DoorSysWrittenBackInUtf8)
{
    std::vector<std::string> lines = numbered_lines(31);
    lines[0] = "COM1:";
    lines[1] = "19200";
    lines[9] = u8(u8"李四");
    lines[10] = u8(u8"北京 \U0001F600");
    lines[14] = "50";
    lines[18] = "60";
    std::string text = "\xEF\xBB\xBF";
    for (const std::string &l : lines) text += l + "\r\n";
    write("DOOR.SYS", text);
    ASSERT_TRUE(dropfile_choose_source());
    dropfile_settle_call();
    EXPECT_STREQ(od_control.user_name, "李四");
    EXPECT_STREQ(od_control.user_location, "北京 ?");
    od_control.user_security = 77;
    dropfile_write_back(0);
    const std::string after = read_file("DOOR.SYS");
    ASSERT_EQ(after.compare(0, 3, "\xEF\xBB\xBF"), 0) << after;
    EXPECT_NE(after.find("\r\n" + u8(u8"李四") + "\r\n" + lines[10] + "\r\n"), std::string::npos) << after;
    EXPECT_NE(after.find("\r\n77\r\n"), std::string::npos);
    EXPECT_EQ(after.find("李四"), std::string::npos) << "no GB2312 in the file";
}

// Every text drop file and the custom file, with a name in GB2312 that is
// also valid UTF-8 and with the same name in UTF-8: both read as 鲁路.
TEST_F(FileCharsetFiles, DropFilesInEitherCharset)
{
    struct Kind {
        const char *file;
        int lines, name_line;
        std::vector<std::pair<int, std::string>> set;   // other lines the reader needs
    } kinds[] = {
        {"DORINFO1.DEF", 13, 7, {{4, "COM0"}, {8, ""}}},
        {"DOOR.SYS", 31, 10, {{1, "COM0:"}}},
        {"CHAIN.TXT", 30, 3, {{15, "0"}}},
        {"SFDOORS.DAT", 32, 2, {{6, "0"}}},
        {"DOOR32.SYS", 11, 6, {{1, "0"}}},
        {"CALLER.TXT", 1, 1, {}},   // the custom file
    };
    const std::string texts[] = {"鲁路", u8(u8"鲁路")};
    for (const Kind &k : kinds) {
        for (const std::string &name : texts) {
            SCOPED_TRACE(std::string(k.file) + (name == texts[0] ? " in GB2312" : " in UTF-8"));
            reset_call_values();
            std::vector<std::string> lines = numbered_lines(k.lines);
            for (const auto &[n, text] : k.set) lines[n - 1] = text;
            lines[k.name_line - 1] = name;
            write_lines(k.file, lines);
            if (strcmp(k.file, "CALLER.TXT") == 0) {
                kit_config_keyword("CUSTOMFILENAME", "CALLER.TXT");
                kit_config_keyword("CUSTOMFILELINE", "UserName");
                kit_config_end();
            } else {
                ASSERT_TRUE(dropfile_choose_source());
            }
            EXPECT_STREQ(od_control.user_name, "鲁路");
            unlink(k.file);
        }
    }
    reset_call_values();
}

}  // namespace
