// The man pages (the door's and the tool's) as the two man formatters on
// Debian check them: mandoc's lint (which also parses the date in .TH) and
// groff with every warning on.  Each reports nothing.
#include "tests/support/board_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs program with arguments on each page and expects no message and a
// good exit status; skips when the program is not installed.
void expect_nothing_reported(const std::string &program, const std::string &package,
                             const std::string &arguments)
{
    std::string output;
    if (!run_shell("command -v " + program + " >/dev/null 2>&1", &output))
        GTEST_SKIP() << program << " is not installed (Debian package " << package << ")";
    for (const char *name : {"zevozivu.1", "zevozivu-admin.1"}) {
        SCOPED_TRACE(name);
        output.clear();
        const std::string page = std::string("'") + SOURCE_DIR + "/doc/" + name + "'";
        EXPECT_TRUE(run_shell(program + " " + arguments + " " + page + " 2>&1", &output)) << output;
        EXPECT_EQ(output, "");
    }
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
