// The man page as the two man formatters on Debian check it: mandoc's lint
// (which also parses the date in .TH) and groff with every warning on.
// Each reports nothing.
#include "tests/support/board_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs program with arguments on the page and expects no message and a
// good exit status; skips when the program is not installed.
void expect_nothing_reported(const std::string &program, const std::string &package,
                             const std::string &arguments)
{
    std::string output;
    if (!run_shell("command -v " + program + " >/dev/null 2>&1", &output))
        GTEST_SKIP() << program << " is not installed (Debian package " << package << ")";
    const std::string page = std::string("'") + SOURCE_DIR + "/doc/zevozivu.1'";
    EXPECT_TRUE(run_shell(program + " " + arguments + " " + page + " 2>&1", &output)) << output;
    EXPECT_EQ(output, "");
}

TEST(ManPage, MandocLintReportsNothing)
{
    expect_nothing_reported("mandoc", "mandoc", "-Tlint");
}

TEST(ManPage, GroffWithAllWarningsReportsNothing)
{
    expect_nothing_reported("groff", "groff-base", "-man -ww -z");
}

}  // namespace
