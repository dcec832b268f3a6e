// A second local user who may write the node's directory swaps the drop
// file during a call: for a symbolic link to the board's user file, or for
// a FIFO that nobody reads.  At the end of the call the door writes nothing
// through the name, the user file is untouched, the door ends at once, and
// both the log and the sysop's terminal say which file was not written back
// and why.
#include "tests/support/board_fixture.h"
#include "tests/support/other_user.h"
#include "tests/support/pty_harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";

std::string crlf(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &l : lines) text += l + "\r\n";
    return text;
}

// The sysop's logon at the console (COM0), in the named kind.
void write_local_drop_file(const TestBoard &board, const std::string &name)
{
    if (name == "DOOR.SYS") {
        std::vector<std::string> lines(31, "0");
        lines[0] = "COM0:";
        lines[9] = "SYSOP";
        lines[14] = "255";
        lines[18] = "60";
        lines[19] = "GR";
        std::ofstream(board.file(name), std::ios::binary) << crlf(lines);
        return;
    }
    std::ofstream(board.file(name), std::ios::binary) << std::string(2363, '\0');
    std::ofstream(board.file("DORINFO1.DEF"), std::ios::binary)
        << crlf({"Demo Board", "SYSOP", "", "COM0", "0 BAUD,N,8,1", "0", "SYSOP", "", "Beijing", "1", "255",
                 "60"});
}

struct Swap {
    const char *what;
    const char *said;   // in the log line
};

const Swap SWAPS[] = {
    {"link", "it is a symbolic link now, not the file read at the start"},
    {"fifo", "it is a FIFO now, not the file read at the start"},
};

TEST(WriteBackSwapCall, SwappedDropFileIsNotWrittenThrough)
{
    for (const char *name : {"DOOR.SYS", "EXITINFO.BBS"}) {
        for (const Swap &s : SWAPS) {
            SCOPED_TRACE(std::string(name) + " swapped for a " + s.what);
            TestBoard board(three_user_board(), {});
            write_local_drop_file(board, name);
            ASSERT_EQ(chmod(board.path().c_str(), 0777), 0);   // the node's directory, open to others
            const std::string users_before = read_file(board.file("USERS.BBS"));
            DoorRun run;
            ASSERT_TRUE(run.start(board.path(), {}, DoorSide::Local));
            ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();

            const std::string path = board.file(name), users = board.file("USERS.BBS");
            const bool fifo = std::string(s.what) == "fifo";
            ASSERT_TRUE(as_other_user([&] {
                return unlink(path.c_str()) == 0 &&
                       (fifo ? mkfifo(path.c_str(), 0666) : symlink(users.c_str(), path.c_str())) == 0;
            }));
            run.send("\x1b");
            EXPECT_EQ(run.wait_exit(5000), 0) << "the end of the call waited on the drop file";

            EXPECT_EQ(read_file(board.file("USERS.BBS")), users_before);
            struct stat st;
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
            const std::string said = "Drop file " + path + " not written back: " + s.said;
            const std::vector<std::string> log = log_entries(board.file("ZEVOZIVU.LOG"));
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[log.size() - 2], said);
            EXPECT_EQ(log.back(), "Exiting door");
            // On the sysop's terminal, after the door gave its screen back.
            const size_t given_back = run.output().rfind("\x1b[?1049l");
            ASSERT_NE(given_back, std::string::npos);
            EXPECT_NE(run.output().find(said, given_back), std::string::npos) << run.output().substr(given_back);
        }
    }
}

}  // namespace
