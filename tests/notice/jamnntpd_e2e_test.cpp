// A real reader of the base: two notices are posted through the door, then
// jamnntpd (the JAM news server) serves the base and a small NNTP client
// reads both articles back.  Sender, recipient, subject and text must arrive
// as the door wrote them.  The server cannot be told to listen on loopback
// only, so it runs in a network namespace of its own with just "lo" up (with
// a user namespace too, so that no root is needed where those are allowed).
#include "tests/support/board_fixture.h"
#include "tests/support/jamnntpd_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(JamNntpd, ReadsTheDoorsNoticesOverNntp)
{
    const std::string missing = jamnntpd_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;

    std::vector<BoardUser> users = three_user_board();
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), users));
    // Two notices through the door: one lowers the GB2312-named user, one
    // raises Tom.
    std::vector<Posted> posted =
        post_through_the_door(dir, users, {{1, "20", "违反站规"}, {2, "30", "welcome"}});
    ASSERT_EQ(posted.size(), 2u);

    // The base's text is GB2312: passed through untranslated and labelled so.
    std::string output = read_over_nntp(dir, "GB2312",
                                        "defaultread GB2312\nread GB2312 gb2312\n"
                                        "defaultpost gb2312\npost gb2312 GB2312\n", 2);
    if (output.rfind("200 ", 0) != 0)
        GTEST_SKIP() << "jamnntpd did not start: " << output << read_file(dir.file("server.log"));

    std::vector<Article> articles = parse_articles(output);
    ASSERT_EQ(articles.size(), 2u) << output;
    for (size_t k = 0; k < 2; k++) {
        SCOPED_TRACE(posted[k].to);
        const Article &a = articles[k];
        EXPECT_EQ(a.headers.at("X-JAM-From"), "Sysop <" + std::string(kDemoAddress) + ">");
        EXPECT_EQ(a.headers.at("X-Comment-To"), posted[k].to);
        EXPECT_EQ(a.headers.at("X-JAM-To"), posted[k].to + " <" + kDemoAddress + ">");
        EXPECT_EQ(a.headers.at("Subject"), posted[k].subject);
        EXPECT_EQ(a.headers.at("X-JAM-PID"), "VARNO1.1");
        EXPECT_EQ(a.headers.at("Content-Type"), "text/plain; charset=gb2312; format=fixed");
        EXPECT_EQ(a.body, lines_of(posted[k].notice)) << output;
    }
}

// The notice names its charset itself (the kludge "CHRS: GB2312 2"): with
// neither a default charset in the xlat file nor one for the group, only a
// rule for GB2312 beside Debian's sample rules, the server still labels the
// notice gb2312 and passes the subject's and the reason's bytes unchanged,
// instead of reading them as CP437 or as unknown-8bit.
TEST(JamNntpd, NoticeNamesItsCharsetWithoutADefault)
{
    const std::string missing = jamnntpd_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;

    std::vector<BoardUser> users = three_user_board();
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), users));
    std::vector<Posted> posted = post_through_the_door(dir, users, {{1, "20", "违反站规"}});
    ASSERT_EQ(posted.size(), 1u);

    std::string output = read_over_nntp(dir, "",
                                        "chsdir /usr/share/jamnntpd/xlat\n"
                                        "read CP437 iso-8859-1 437_iso.chs\n"
                                        "readalias IBMPC CP437\n"
                                        "read GB2312 gb2312\n"
                                        "defaultpost iso-8859-1\n"
                                        "post iso-8859-1 IBMPC iso_437.chs\n", 1);
    if (output.rfind("200 ", 0) != 0)
        GTEST_SKIP() << "jamnntpd did not start: " << output << read_file(dir.file("server.log"));

    std::vector<Article> articles = parse_articles(output);
    ASSERT_EQ(articles.size(), 1u) << output;
    const Article &a = articles[0];
    EXPECT_EQ(a.headers.at("Content-Type"), "text/plain; charset=gb2312; format=fixed") << output;
    EXPECT_EQ(a.headers.at("Subject"), "=== 降级通知单 ===");
    EXPECT_EQ(a.body, lines_of(posted[0].notice)) << output;
    bool reason_found = false;
    for (const std::string &line : a.body)
        reason_found = reason_found || line.find("降级的理由:违反站规 ") != std::string::npos;
    EXPECT_TRUE(reason_found) << output;
}

}  // namespace
