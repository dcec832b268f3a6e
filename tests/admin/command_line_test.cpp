// zevozivu-admin's command line as a sysop types it: --help, and every kind
// of wrong line refused with status 2 and one line naming the fault, before
// any file is read; a configuration it cannot find refused with status 1.
#include "tests/support/admin_run.h"
#include "tests/support/board_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AdminCommandLine, HelpNamesEveryCommandAndOption)
{
    TempDir dir;
    for (const char *help : {"--help", "-h"}) {
        AdminRun r = run_admin(dir.path(), {help});
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.err, "");
        for (const char *word : {"Usage: zevozivu-admin", "check", "new-base [PATH]", "history NAME",
                                 "recent [N]", "set NAME LEVEL --operator NAME", "--reason TEXT",
                                 "-C FILE", "Exit status"})
            EXPECT_NE(r.out.find(word), std::string::npos) << word << "\n" << r.out;
    }
}

// Wrong lines: status 2, nothing on standard output, one line on standard
// error that names the fault.  The directory has no door.cfg: none of them
// gets as far as looking for one.
TEST(AdminCommandLine, WrongLinesRefusedWithStatusTwo)
{
    struct Case {
        std::vector<std::string> args;
        const char *names;
    } cases[] = {
        {{}, "no command given"},
        {{"fix"}, "unknown command: fix"},
        {{"check", "extra"}, "too many arguments for check"},
        {{"history"}, "too few arguments for history"},
        {{"history", "a", "b"}, "too many arguments for history"},
        {{"set", "Tom", "20"}, "--operator NAME is needed by set"},
        {{"set", "Tom", "--operator", "Sysop"}, "too few arguments for set"},
        {{"check", "--operator", "Sysop"}, "--operator does not go with check"},
        {{"recent", "--reason", "x"}, "--reason does not go with recent"},
        {{"history", "Tom", "--operator"}, "a value is needed after --operator"},
        {{"-C"}, "a value is needed after -C"},
        {{"check", "--verbose"}, "unknown option: --verbose"},
        {{"recent", "0"}, "N is a whole number from 1 to"},
        {{"recent", "ten"}, "N is a whole number from 1 to"},
        {{"recent", "-5"}, "unknown option: -5"},
    };
    TempDir dir;
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        AdminRun r = run_admin(dir.path(), c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        std::vector<std::string> err = split_lines(r.err);
        ASSERT_EQ(err.size(), 1u) << r.err;
        EXPECT_EQ(err[0].rfind("zevozivu-admin: ", 0), 0u) << r.err;
        EXPECT_NE(err[0].find(c.names), std::string::npos) << r.err;
    }
}

// Options stand anywhere, with "=" or as the next word; "--" lets a name
// that starts with "-" through.
TEST(AdminCommandLine, OptionsAnywhereAndNamesAfterDoubleDash)
{
    TestBoard board;
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"--operator=Sysop", "history", "Tom"}},
        {{"history", "--operator", "Sysop", "Tom"}},
        {{"-C", "door.cfg", "history", "Tom"}},
        {{"history", "--", "-Tom-"}},
    };
    for (const Case &c : cases) {
        AdminRun r = run_admin(board.path(), c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("no notice to "), std::string::npos) << r.err;
    }
}

// Without its configuration the tool refuses, naming what it looked for;
// the door's DOS form of -C's name is understood as the door does.
TEST(AdminCommandLine, ConfigurationNotFound)
{
    TempDir dir;
    AdminRun r = run_admin(dir.path(), {"recent"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(split_lines(r.err),
              std::vector<std::string>{"zevozivu-admin: no door.cfg in " + dir.path() +
                                       " (run in the door's directory, or give -C FILE)"});
    r = run_admin(dir.path(), {"-C", "other.cfg", "recent"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zevozivu-admin: other.cfg: cannot be opened\n");

    TestBoard board;
    r = run_admin(board.path(), {"-C", "C:\\BBS\\DOOR.CFG", "recent"});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
