// The notice file's bytes (frame, padding in bytes, CR LF line ends, no line
// end after the origin line) and the envelope handed to the JAM writer.
#include "tests/support/board_fixture.h"
#include "notice/notice_text.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace {


// Cuts at each CR LF and keeps whatever follows the last one as a final element, so n line ends
// give n + 1 elements. A lone line feed stays inside its line.
std::vector<std::string> split_crlf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    return lines;
}

// Writes the notice text into a new file at path, as the door does: through
// the descriptor that created the file.
int write_notice(const std::string &path, const NoticeFacts &f)
{
    // O_EXCL makes the open fail when path already exists, so a test needs a fresh directory for
    // each notice it writes.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    // A failed open passes -1 on, which comes back as 0, so the callers' check for 1 covers both
    // the open and the write.
    const int done = Write_Notice_Text(fd, f);
    if (fd >= 0) close(fd);
    return done;
}

NoticeFacts facts(uint16_t old_level, uint8_t new_level, const char *user = "张伟",
                  const char *reason = "违反站规")
{
    // The values are positional and must keep the field order of NoticeFacts: operator, user, old
    // level, new level, reason, board, origin, address.
    return {"Sysop", user, old_level, new_level, reason, "Quorvane BBS", "在线 福州",
            "6:700/100"};
}

TEST(NoticeFile, WholeTextOfALoweredLevel)
{
    TempDir dir;
    ASSERT_EQ(write_notice(dir.file("TEMPMSG.TMP"), facts(50, 20)), 1);
    // Compared byte for byte, so the literals must be compiled as GB2312: a border line is 3
    // blanks and 27 characters of two bytes each, 57 bytes in all.
    const std::string expected =
        "\r\n"
        "              ========= 降级 通知单 =========          \r\n"
        "   ┏━━━━━━━━━━━━━━━━━━━━━━━━━┓\r\n"
        "   ┃ 执法者:Sysop                                     ┃\r\n"
        "   ┃ 用  户:张伟                                      ┃\r\n"
        "   ┠─────────────────────────┨\r\n"
        "   ┃ 级别变动情况 :    50 ==> 20                      ┃\r\n"
        "   ┠─────────────────────────┨\r\n"
        "   ┃ 降级的理由:违反站规                              ┃\r\n"
        "   ┗━━━━━━━━━━━━━━━━━━━━━━━━━┛\r\n"
        "\r\n"
        "--- 在线Quorvane 1.1 版\r\n"
        " * Origin: Quorvane BBS 在线 福州 (6:700/100)";
    EXPECT_EQ(read_file(dir.file("TEMPMSG.TMP")), expected);
}

// The lines that change with the levels, the reason and the name; every
// frame line stays 57 bytes while its value fits.
TEST(NoticeFile, LinesForEachKindOfChange)
{
    // The title and the reason label follow the comparison of the levels: 50 to 50 counts as
    // raised, 65535 to 255 as lowered. The old level is right-aligned in five columns, and the new
    // one is padded behind.
    struct Case {
        const char *what;
        NoticeFacts facts;
        const char *title, *user_line, *level_line, *reason_line;
    } cases[] = {
        {"raised", facts(50, 100),
         "              ========= 升级 通知单 =========          ",
         "   ┃ 用  户:张伟                                      ┃",
         "   ┃ 级别变动情况 :    50 ==> 100                     ┃",
         "   ┃ 升级的理由:违反站规                              ┃"},
        {"unchanged reads as raised", facts(50, 50),
         "              ========= 升级 通知单 =========          ",
         "   ┃ 用  户:张伟                                      ┃",
         "   ┃ 级别变动情况 :    50 ==> 50                      ┃",
         "   ┃ 升级的理由:违反站规                              ┃"},
        {"empty reason", facts(65535, 255, "Tom", ""),
         "              ========= 降级 通知单 =========          ",
         "   ┃ 用  户:Tom                                       ┃",
         "   ┃ 级别变动情况 : 65535 ==> 255                     ┃",
         "   ┃ 降级的理由:                                      ┃"},
        {"33-byte name widens its line", facts(10, 20, "Alexander M. Worthington-Smithson"),
         "              ========= 升级 通知单 =========          ",
         "   ┃ 用  户:Alexander M. Worthington-Smithson          ┃",
         "   ┃ 级别变动情况 :    10 ==> 20                      ┃",
         "   ┃ 升级的理由:违反站规                              ┃"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, since write_notice refuses a file that is already there.
        TempDir dir;
        ASSERT_EQ(write_notice(dir.file("TEMPMSG.TMP"), c.facts), 1);
        std::string text = read_file(dir.file("TEMPMSG.TMP"));
        std::vector<std::string> lines = split_crlf(text);
        // Twelve line ends and the unended origin line make 13. The check stops the test here
        // because the indexing below relies on it.
        ASSERT_EQ(lines.size(), 13u);
        EXPECT_EQ(lines[1], c.title);
        EXPECT_EQ(lines[4], c.user_line);
        EXPECT_EQ(lines[6], c.level_line);
        EXPECT_EQ(lines[8], c.reason_line);
        for (int i : {2, 3, 5, 6, 7, 8, 9}) EXPECT_EQ(lines[i].size(), 57u) << "line " << i;
        // The user line has 25 bytes around a name field of 32. A 33-byte name is not cut and
        // gives 58, while "Tom" is padded to 57.
        EXPECT_EQ(lines[4].size(), std::max<size_t>(57, 25 + strlen(c.facts.user_name)));
        // The split above already found 12 CR LF pairs, so a line feed without its CR would raise
        // this count to 13.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12) << "a bare line feed";
        EXPECT_EQ(text.back(), ')') << "the last line has no line end";
    }
}

TEST(NoticeFile, OriginLineWithoutOriginOrAddress)
{
    TempDir dir;
    NoticeFacts f = facts(10, 20);
    f.origin = "";
    f.address = "";
    ASSERT_EQ(write_notice(dir.file("TEMPMSG.TMP"), f), 1);
    // The blank before the origin and the one before the bracket both stay when the origin is
    // empty, hence two blanks and an empty pair of brackets.
    EXPECT_EQ(split_crlf(read_file(dir.file("TEMPMSG.TMP"))).back(),
              " * Origin: Quorvane BBS  ()");
}

TEST(NoticeFile, ReportsAWriteThatFails)
{
    TempDir dir;
    EXPECT_EQ(Write_Notice_Text(-1, facts(10, 20)), 0);
    // A directory opened for reading gives a valid descriptor that refuses writes, unlike the -1
    // above, which is no descriptor at all.
    const int read_only = open(dir.path().c_str(), O_RDONLY);
    EXPECT_EQ(Write_Notice_Text(read_only, facts(10, 20)), 0);
    close(read_only);
}

// Names, reason and the board's texts come from outside: every control
// byte, 0x80 to 0xA0 and a byte of no whole GB2312 character is written
// as '?', one for one, so the frame keeps its width.
TEST(NoticeFile, ControlBytesOfOutsideTextAreReplaced)
{
    TempDir dir;
    // The literals are split behind \x9b because a hex escape takes in every hex digit that
    // follows, and the 2 or 1 would become part of it. The closing \xb0 is the first half of a
    // pair with no second half.
    NoticeFacts f = facts(50, 20, "Bel\a\rCR\x9b" "2J\x1b]0;x\a张", "why\x9b" "1m\xb0");
    f.operator_name = "Op\x1b[2J";
    f.board_name = "Board\x07";
    ASSERT_EQ(write_notice(dir.file("TEMPMSG.TMP"), f), 1);
    const std::vector<std::string> lines = split_crlf(read_file(dir.file("TEMPMSG.TMP")));
    ASSERT_EQ(lines.size(), 13u);
    // Counts bytes, so 张 takes two: the cleaned user name below is 18 bytes and gets 14 blanks.
    // The value must not be longer than width, or the unsigned subtraction wraps round.
    const auto padded = [](const std::string &value, size_t width) {
        return value + std::string(width - value.size(), ' ');
    };
    EXPECT_EQ(lines[3], "   ┃ 执法者:" + padded("Op?[2J", 32) + "          ┃");
    EXPECT_EQ(lines[4], "   ┃ 用  户:" + padded("Bel??CR?2J?]0;x?张", 32) + "          ┃");
    EXPECT_EQ(lines[8], "   ┃ 降级的理由:" + padded("why?1m?", 35) + "   ┃");
    EXPECT_EQ(lines[12], " * Origin: Board? 在线 福州 (6:700/100)");
}

TEST(NoticeEnvelope, FieldsAndZeroFill)
{
    struct Case {
        uint16_t old_level;
        uint8_t new_level;
        const char *user, *address, *subject;
    } cases[] = {
        {50, 20, "张伟", "6:700/100", "=== 降级通知单 === "},
        {50, 50, "Alexander Montgomery Worthington J", "", "=== 升级通知单 === "},
        {10, 20, "Alexander Montgomery Worthington Jr", "6:700/100", "=== 升级通知单 === "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        NoticeFacts f = facts(c.old_level, c.new_level, c.user);
        f.address = c.address;
        UserMsg m;
        // Filled with a non-zero pattern so that the loop at the end can tell bytes the call
        // cleared from bytes it never touched.
        memset(&m, 0xAA, sizeof m);
        Fill_Notice_Envelope(&m, f, "TEMPMSG.TMP");
        EXPECT_STREQ(m.FromWho, "Sysop");
        EXPECT_STREQ(m.ToWho, c.user) << "a 35-character name must arrive whole";
        EXPECT_STREQ(m.FromBBS, c.address);
        EXPECT_STREQ(m.ToBBS, c.address);
        EXPECT_STREQ(m.Subject, c.subject);
        // The count includes the blank at the end: 4 + 10 + 5 bytes, with the five Chinese
        // characters taking two each.
        EXPECT_EQ(strlen(m.Subject), 19u);
        EXPECT_STREQ(m.MsgFileName, "TEMPMSG.TMP");
        // Bytes behind each terminator are zero, as in a zeroed envelope.
        const char *fields[] = {m.FromWho, m.ToWho, m.FromBBS, m.ToBBS, m.Subject, m.MsgFileName};
        // The sizes come from the members themselves, because the entries of fields are plain
        // pointers and have lost the array lengths.
        size_t widths[] = {sizeof m.FromWho, sizeof m.ToWho,   sizeof m.FromBBS,
                           sizeof m.ToBBS,   sizeof m.Subject, sizeof m.MsgFileName};
        // Starts at the terminator and runs to the end of each array, so leftovers behind a short
        // value are found as well.
        for (int i = 0; i < 6; i++)
            for (size_t k = strlen(fields[i]); k < widths[i]; k++)
                EXPECT_EQ(fields[i][k], 0) << "field " << i << " byte " << k;
    }
}

}  // namespace
