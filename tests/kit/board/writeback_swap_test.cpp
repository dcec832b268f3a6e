// The write-back goes only into the file read at the start.  Another local
// user who may write the node's directory swaps the drop file during the
// call for a symbolic link to a file of his choice, a hard link, a FIFO or
// another file: nothing is written through the name, the file it leads to
// is untouched, a FIFO holds nothing up, and the failure names the file and
// what it is now.  A file left in place is replaced keeping its owner and
// mode.
#include "tests/kit/board/dropfile_test_fixture.h"

#include "tests/support/board_fixture.h"

#include <csignal>
#include <sys/stat.h>

namespace {

const std::string VICTIM_BYTES = "the sysop's own file\r\n";

// The drop file as the board wrote it, by name.
void write_drop_file(const std::string &name)
{
    if (name == "DOOR.SYS") {
        std::vector<std::string> lines = numbered_lines(31);
        lines[0] = "COM1:";
        std::string bytes;
        for (const auto &l : lines) bytes += l + "\r\n";
        std::ofstream(name, std::ios::binary) << bytes;
        return;
    }
    std::ofstream(name, std::ios::binary) << std::string(2363, 'x');
    std::string dorinfo;
    for (const auto &l : dorinfo_lines()) dorinfo += l + "\r\n";
    std::ofstream("DORINFO1.DEF", std::ios::binary) << dorinfo;
}

struct Swap {
    const char *what;
    bool (*swap)(const char *name);
    const char *said;   // what the failure says the name is now
};

const Swap SWAPS[] = {
    {"a symbolic link to another file",
     [](const char *n) { return unlink(n) == 0 && symlink("victim", n) == 0; }, "it is a symbolic link now"},
    {"a hard link to another file", [](const char *n) { return unlink(n) == 0 && link("victim", n) == 0; },
     "it is another file than the one read at the start"},
    {"a FIFO", [](const char *n) { return unlink(n) == 0 && mkfifo(n, 0666) == 0; }, "it is a FIFO now"},
    {"another file renamed over it",
     [](const char *n) {
         std::ofstream("planted", std::ios::binary) << "planted\r\n";
         return rename("planted", n) == 0;
     },
     "it is another file than the one read at the start"},
};

class WriteBackSwap : public DropDir {};

TEST_F(WriteBackSwap, NothingIsWrittenThroughASwappedName)
{
    for (const char *name : {"DOOR.SYS", "EXITINFO.BBS"}) {
        for (const Swap &s : SWAPS) {
            SCOPED_TRACE(std::string(name) + " swapped for " + s.what);
            reset_call_values();
            for (const char *old : {"DOOR.SYS", "EXITINFO.BBS", "DORINFO1.DEF", "victim"}) unlink(old);
            std::ofstream("victim", std::ios::binary) << VICTIM_BYTES;
            write_drop_file(name);
            ASSERT_TRUE(dropfile_choose_source());
            dropfile_settle_call();
            ASSERT_TRUE(s.swap(name));
            struct stat planted;
            ASSERT_EQ(lstat(name, &planted), 0);
            const std::string planted_bytes = S_ISREG(planted.st_mode) ? read_file(name) : "";

            od_control.user_security = 1;
            alarm(10);   // a write-back that waits on the FIFO fails the test
            dropfile_write_back(0);
            alarm(0);

            EXPECT_EQ(read_file("victim"), VICTIM_BYTES);
            struct stat after;
            ASSERT_EQ(lstat(name, &after), 0);
            EXPECT_EQ(after.st_ino, planted.st_ino) << "the name was replaced";
            if (S_ISREG(planted.st_mode)) {
                EXPECT_EQ(read_file(name), planted_bytes);
            }
            const char *failure = dropfile_write_back_failure();
            ASSERT_NE(failure, nullptr);
            const std::string said = failure;
            EXPECT_EQ(said.rfind("Drop file " + tmp.path() + "/" + name + " not written back: ", 0), 0u) << said;
            EXPECT_NE(said.find(s.said), std::string::npos) << said;
        }
    }
}

// The file the board wrote is replaced by the new one with the old one's
// owner, group and mode (the door runs as root here, so it may give them).
TEST_F(WriteBackSwap, TheFileReadIsReplacedKeepingOwnerAndMode)
{
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
    write_drop_file("DOOR.SYS");
    ASSERT_EQ(chown("DOOR.SYS", 65534, 65534), 0);
    ASSERT_EQ(chmod("DOOR.SYS", 0640), 0);
    ASSERT_TRUE(dropfile_choose_source());
    dropfile_settle_call();
    od_control.user_security = 7;
    dropfile_write_back(0);
    EXPECT_EQ(dropfile_write_back_failure(), nullptr);
    EXPECT_EQ(read_crlf_lines("DOOR.SYS").at(14), "7");
    struct stat st;
    ASSERT_EQ(stat("DOOR.SYS", &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
