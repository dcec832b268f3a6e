// The log is only ever a regular file: a symbolic link planted under its
// name (pointing at another file or at nothing) is not followed, and a FIFO
// does not hold the door before its first screen.  The door goes on without
// a log and says so once, on the local console and, when the board keeps
// the door's standard output in a file, there.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string VICTIM_TEXT = "another user's file\n";

size_t count_of(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

enum class Planted { LinkToFile, DanglingLink, Fifo };

struct Case {
    const char *name;
    Planted planted;
    bool stdout_to_file;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const Case CASES[] = {
    {"SymlinkToAnotherFile", Planted::LinkToFile, false},
    {"DanglingSymlink", Planted::DanglingLink, false},
    {"Fifo", Planted::Fifo, false},
    {"FifoWithStandardOutputCaptured", Planted::Fifo, true},
};

class LogFilePlanted : public ::testing::TestWithParam<Case> {
protected:
    TestBoard board;
};

TEST_P(LogFilePlanted, IsRefusedAndTheDoorGoesOn)
{
    const Case &c = GetParam();
    const std::string log = board.file("ZEVOZIVU.LOG"), target = board.file("target.txt");
    if (c.planted == Planted::LinkToFile) std::ofstream(target) << VICTIM_TEXT;
    if (c.planted == Planted::Fifo) ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    else ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);

    DoorRun run;
    if (c.stdout_to_file) run.set_stdout_file(board.file("stdout.txt"));
    ASSERT_TRUE(run.start(board.path(), {"-L", "-USERNAME", "Sysop"}, DoorSide::Local));
    ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(5000), 0) << run.errors();

    char real[PATH_MAX];
    ASSERT_NE(realpath(board.path().c_str(), real), nullptr);
    const std::string refused = std::string("No log: ") + real + "/ZEVOZIVU.LOG: not a regular file";
    EXPECT_EQ(count_of(run.output(), refused), 1u) << "on the local console";
    if (c.stdout_to_file) {
        EXPECT_EQ(count_of(read_file(board.file("stdout.txt")), refused), 1u);
    }
    struct stat st;
    ASSERT_EQ(lstat(log.c_str(), &st), 0);
    EXPECT_EQ(S_ISFIFO(st.st_mode), c.planted == Planted::Fifo);
    EXPECT_EQ(S_ISLNK(st.st_mode), c.planted != Planted::Fifo);
    if (c.planted == Planted::LinkToFile) {
        EXPECT_EQ(read_file(target), VICTIM_TEXT);
    }
    if (c.planted == Planted::DanglingLink) {
        EXPECT_EQ(access(target.c_str(), F_OK), -1) << "created through the link";
    }
}

INSTANTIATE_TEST_SUITE_P(Planted, LogFilePlanted, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

}  // namespace
