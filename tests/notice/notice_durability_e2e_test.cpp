// One level change of the real door watched by strace: the notice's text,
// header, index and counters reach the disk, in that order, before the
// user record is written, and a sync of the notice that fails (injected by
// strace) leaves the base and the user file byte for byte as they were.
// Skips when strace is not installed or cannot trace here.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char STRACE[] = "/usr/bin/strace";
const std::string DOWN = "\x1b[B";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";

std::vector<BoardUser> board_users()
{
    std::vector<BoardUser> users(3);
    users[0].name = "Sysop";
    users[1].name = "张伟";
    users[1].security = 50;
    users[2].name = "Tom";
    return users;
}

// One traced call on a file of the board: "w" for a write, "s" for a sync,
// then the file's name ("NOTICES.jdt", "USERS.BBS").
struct FileCall {
    std::string kind, file;
    bool operator==(const FileCall &o) const { return kind == o.kind && file == o.file; }
};

std::ostream &operator<<(std::ostream &os, const FileCall &c) { return os << c.kind << " " << c.file; }

// The writes and syncs of strace -y output on NOTICES.* and USERS.BBS, in
// order, each run of identical calls as one.  fsync_numbers gets the
// ordinal (from 1) of every fdatasync on a NOTICES file.
std::vector<FileCall> board_calls(const std::string &log, std::vector<int> *fdatasync_numbers)
{
    std::vector<FileCall> calls;
    std::istringstream in(log);
    std::string line;
    int fdatasyncs = 0;
    while (std::getline(in, line)) {
        size_t open = line.find('('), lt = line.find('<', open), gt = line.find('>', lt);
        if (open == std::string::npos || lt == std::string::npos || gt == std::string::npos)
            continue;
        size_t start = line.rfind(' ', open);
        std::string name = line.substr(start == std::string::npos ? 0 : start + 1,
                                       open - (start == std::string::npos ? 0 : start + 1));
        if (name == "fdatasync") fdatasyncs++;
        std::string path = line.substr(lt + 1, gt - lt - 1);
        std::string file = path.substr(path.rfind('/') + 1);
        if (file.rfind("NOTICES.", 0) != 0 && file != "USERS.BBS") continue;
        std::string kind = name == "fsync" || name == "fdatasync" ? "s" : "w";
        if (name == "fdatasync" && file.rfind("NOTICES.", 0) == 0 && fdatasync_numbers)
            fdatasync_numbers->push_back(fdatasyncs);
        FileCall call{kind, file};
        if (calls.empty() || !(calls.back() == call)) calls.push_back(call);
    }
    return calls;
}

class NoticeDurability : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(STRACE, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
        ASSERT_TRUE(write_board(dir.path(), board_users()));
    }
    // Runs the door under strace (with extra strace options), changes
    // 张伟's level to 99 with a reason, waits for row 22 to show `result`
    // and ends the door.  Returns the trace.
    std::string change_level(const std::vector<std::string> &strace_options,
                             const std::string &result)
    {
        std::string log = dir.file("trace.log");
        std::vector<std::string> args = {"-f", "-y", "-o", log, "-e",
                                         "trace=write,pwrite64,writev,fsync,fdatasync"};
        args.insert(args.end(), strace_options.begin(), strace_options.end());
        args.insert(args.end(), {ZEVOZIVU_BIN, "-L", "-USERNAME", "Sysop"});
        DoorRun run;
        run.set_program(STRACE);
        // A sanitizer build's leak check cannot run under ptrace.
        EXPECT_TRUE(run.start(dir.path(), args, DoorSide::Local, {"ASAN_OPTIONS=detect_leaks=0"}));
        EXPECT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
        run.send(DOWN + "\r");
        run.settle(300);
        run.send("99\r");
        run.settle(300);
        run.send("reason\r");
        EXPECT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, result); }, 10000))
            << run.screen().dump();
        run.settle(2500);
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(10000), 0) << run.errors();
        return read_file(log);
    }
    std::vector<std::string> base_now()
    {
        std::vector<std::string> f;
        for (const char *ext : {".jhr", ".jdt", ".jdx", ".jlr"})
            f.push_back(read_file(dir.file(std::string("NOTICES") + ext)));
        return f;
    }

    TempDir dir;
};

TEST_F(NoticeDurability, NoticeIsOnTheDiskBeforeTheRecordChanges)
{
    std::string log = change_level({}, "===> OK");
    if (log.find("NOTICES.jdt") == std::string::npos)
        GTEST_SKIP() << "strace cannot trace here: " << log.substr(0, 200);
    const std::vector<FileCall> expected = {
        {"w", "NOTICES.jdt"}, {"s", "NOTICES.jdt"},   // the text
        {"w", "NOTICES.jhr"}, {"s", "NOTICES.jhr"},   // header and subfields
        {"w", "NOTICES.jdx"}, {"s", "NOTICES.jdx"},   // the index record
        {"w", "NOTICES.jhr"}, {"s", "NOTICES.jhr"},   // the counters
        {"w", "USERS.BBS"},   {"s", "USERS.BBS"},     // only then the record
    };
    EXPECT_EQ(board_calls(log, nullptr), expected);
    std::string record = read_user_record(dir.file("USERS.BBS"), 1);
    EXPECT_EQ((uint8_t)record.at(450), 99);
}

// Each of the notice's syncs in turn fails: the post fails as any other,
// and neither the base nor the user file has changed.
TEST_F(NoticeDurability, FailedSyncChangesNothing)
{
    std::vector<int> notice_syncs;
    std::string log = change_level({}, "===> OK");
    if (log.find("NOTICES.jdt") == std::string::npos)
        GTEST_SKIP() << "strace cannot trace here: " << log.substr(0, 200);
    board_calls(log, &notice_syncs);
    // One sync each for the text, the header, the index and the counters.
    ASSERT_EQ(notice_syncs.size(), 4u) << log;

    for (int n : notice_syncs) {
        SCOPED_TRACE("failing fdatasync " + std::to_string(n));
        ASSERT_TRUE(write_board(dir.path(), board_users()));
        std::vector<std::string> base = base_now();
        std::string users = read_file(dir.file("USERS.BBS"));
        std::string inject = "inject=fdatasync:error=EIO:when=" + std::to_string(n);
        change_level({"-e", inject}, "通知失败");
        EXPECT_EQ(read_file(dir.file("USERS.BBS")), users);
        EXPECT_EQ(base_now(), base);
    }
}

}  // namespace
