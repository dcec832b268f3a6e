// A base made by zevozivu-admin new-base is one that real JAM software takes:
// jamnntpd serves it as an empty group, the door posts its first notice
// into it, and jamnntpd then serves that notice as the door wrote it.
#include "tests/support/admin_run.h"
#include "tests/support/board_fixture.h"
#include "tests/support/jamnntpd_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string XLAT = "defaultread GB2312\nread GB2312 gb2312\n"
                         "defaultpost gb2312\npost gb2312 GB2312\n";

TEST(AdminNewBaseReaders, JamnntpdServesItAndTheDoorPostsIntoIt)
{
    const std::string missing = jamnntpd_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;

    std::vector<BoardUser> users = three_user_board();
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), users));
    for (const char *ext : {".jhr", ".jdt", ".jdx", ".jlr"})
        ASSERT_EQ(unlink(dir.file(std::string("NOTICES") + ext).c_str()), 0);
    AdminRun made = run_admin(dir.path(), {"new-base", "NOTICES"});
    ASSERT_EQ(made.status, 0) << made.err;

    std::string output = read_over_nntp(dir, "GB2312", XLAT, 0);
    if (output.rfind("200 ", 0) != 0)
        GTEST_SKIP() << "jamnntpd did not start: " << output << read_file(dir.file("server.log"));
    std::vector<std::string> lines = lines_of(output);
    ASSERT_GE(lines.size(), 2u) << output;
    EXPECT_EQ(lines[1].rfind("211 0 ", 0), 0u) << "an empty group\n" << output;

    std::vector<Posted> posted = post_through_the_door(dir, users, {{1, "20", "违反站规"}});
    ASSERT_EQ(posted.size(), 1u);
    output = read_over_nntp(dir, "GB2312", XLAT, 1);
    std::vector<Article> articles = parse_articles(output);
    ASSERT_EQ(articles.size(), 1u) << output;
    EXPECT_EQ(articles[0].headers.at("X-Comment-To"), "张伟");
    EXPECT_EQ(articles[0].headers.at("Subject"), "=== 降级通知单 ===");
    EXPECT_EQ(articles[0].body, lines_of(posted[0].notice)) << output;
}

}  // namespace
