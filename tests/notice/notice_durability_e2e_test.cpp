// One level change of the real door watched by strace: the notice's text,
// header, index and counters reach the disk, in that order, before the
// user record is written, and a sync of the notice that fails (injected by
// strace) leaves the base and the user file byte for byte as they were.  A
// kill (injected by strace) at the intent record, the index, a sync of the
// post or the record's write, then a restart: the notice and the new level
// both, or neither, the base's counters agreeing with its index and a post
// cut off before the index cut from the files.  A failed sync of the record
// is no success, and the next start completes the change.  Two nodes: an
// intent that a later change on another node superseded is not applied.
// Skips when strace is not installed or cannot trace here.
#include "tests/notice/jam_base_reader.h"
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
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
    // Starts the door under strace with the strace options given and
    // types the change of 张伟's level to 99 with a reason.
    void give_99_under_strace(DoorRun &run, std::vector<std::string> args)
    {
        args.insert(args.end(), {ZEVOZIVU_BIN, "-L", "-USERNAME", "Sysop"});
        run.set_program(STRACE);
        // A sanitizer build's leak check cannot run under ptrace.
        EXPECT_TRUE(run.start(dir.path(), args, DoorSide::Local, {"ASAN_OPTIONS=detect_leaks=0"}));
        EXPECT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
        run.send(DOWN + "\r");
        run.settle(300);
        run.send("99\r");
        run.settle(300);
        run.send("reason\r");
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
        DoorRun run;
        give_99_under_strace(run, args);
        EXPECT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, result); }, 10000))
            << run.screen().dump();
        run.settle(2500);
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(10000), 0) << run.errors();
        return read_file(log);
    }
    // Runs the door under strace with its first write to the file (a path
    // in the board's directory) killed, on the way to giving 张伟 99.
    // Returns false when strace cannot trace here.
    bool killed_at_first_write(const std::string &file)
    {
        return killed_by({"-P", dir.file(file), "-e", "trace=write,pwrite64", "-e",
                          "inject=write,pwrite64:signal=SIGKILL:when=1"});
    }
    // The same with the strace options that kill it given.
    bool killed_by(const std::vector<std::string> &options)
    {
        std::string log = dir.file("kill.log");
        std::vector<std::string> args = {"-f", "-o", log};
        args.insert(args.end(), options.begin(), options.end());
        DoorRun run;
        give_99_under_strace(run, args);
        run.wait_exit(10000);
        return read_file(log).find("SIGKILL") != std::string::npos;
    }
    // The ordinals of the notice's fdatasyncs among all of a change's, from
    // a change traced on a board of its own; empty when strace cannot
    // trace here.
    std::vector<int> notice_fdatasyncs()
    {
        std::vector<int> numbers;
        std::string log = change_level({}, "===> OK");
        if (log.find("NOTICES.jdt") != std::string::npos) board_calls(log, &numbers);
        return numbers;
    }
    // Starts the door plainly and ends it at the menu.
    void restart()
    {
        DoorRun run;
        ASSERT_TRUE(run.start(dir.path(), {"-L", "-USERNAME", "Sysop"}, DoorSide::Local));
        ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
        run.settle(200);
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(10000), 0) << run.errors();
    }
    uint8_t level_now() { return (uint8_t)read_user_record(dir.file("USERS.BBS"), 1).at(450); }
    size_t notices_now() { return read_file(dir.file("NOTICES.jdx")).size() / 8; }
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

// A kill at the intent record, at the index record that makes the notice
// visible, or at the record's own write; then the next start on the node.
// The notice and the new level are there both, or neither, and no intent
// record stays behind.
TEST_F(NoticeDurability, KillBetweenPostAndRecordIsSettledAtTheNextStart)
{
    struct Case {
        const char *file;   // whose first write is killed
        bool changed;       // notice and level after the restart
    } cases[] = {
        {"LEVELINT.1.new", false},
        {"NOTICES.jdx", false},
        {"USERS.BBS", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("killed at the first write to ") + c.file);
        ASSERT_TRUE(write_board(dir.path(), board_users()));
        if (!killed_at_first_write(c.file)) GTEST_SKIP() << "strace cannot kill here";
        EXPECT_EQ(level_now(), 50) << "killed before the record's write";
        restart();
        EXPECT_EQ(level_now(), c.changed ? 99 : 50);
        EXPECT_EQ(notices_now(), c.changed ? 1u : 0u);
        EXPECT_FALSE(std::filesystem::exists(dir.file("LEVELINT.1")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("LEVELINT.1.new")));
        const std::string log = read_file(dir.file("ZEVOZIVU.LOG"));
        if (c.changed) {
            EXPECT_NE(log.find("Level change of 张伟 50 -> 99, notice 1 (6:700/100 "), std::string::npos) << log;
            EXPECT_NE(log.find("new level written"), std::string::npos) << log;
        }
        std::filesystem::remove(dir.file("ZEVOZIVU.LOG"));
    }
}

// A record write that fails after the post (EIO injected): row 22 says so,
// the intent record stays, and the next start writes the level the notice
// announced.  The notice file a killed run left is removed at that start
// once it is a minute old; one just written (another node's) is not.
TEST_F(NoticeDurability, FailedRecordWriteIsCompletedAtTheNextStart)
{
    change_level({"-P", dir.file("USERS.BBS"), "-e", "inject=write,pwrite64:error=EIO:when=1"}, "写回失败");
    if (!std::filesystem::exists(dir.file("LEVELINT.1"))) GTEST_SKIP() << "strace cannot inject here";
    EXPECT_EQ(level_now(), 50);
    EXPECT_EQ(notices_now(), 1u);
    std::ofstream(dir.file("TEMPMSG.a1B2c3")) << "left by a killed run";
    std::ofstream(dir.file("TEMPMSG.d4E5f6")) << "another node is posting it";
    struct utimbuf old_times = {time(nullptr) - 120, time(nullptr) - 120};
    ASSERT_EQ(utime(dir.file("TEMPMSG.a1B2c3").c_str(), &old_times), 0);
    ASSERT_EQ(symlink(dir.file("TEMPMSG.d4E5f6").c_str(), dir.file("TEMPMSG.zzzzzz").c_str()), 0);
    restart();
    EXPECT_EQ(level_now(), 99);
    EXPECT_EQ(notices_now(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("LEVELINT.1")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("TEMPMSG.a1B2c3")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("TEMPMSG.d4E5f6")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("TEMPMSG.zzzzzz"))) << "a link is never followed nor removed";

    // An intent record that is a link (to the user file here) is never
    // read nor acted on: logged and left.
    const std::string users = read_file(dir.file("USERS.BBS"));
    ASSERT_EQ(symlink(dir.file("USERS.BBS").c_str(), dir.file("LEVELINT.1").c_str()), 0);
    restart();
    EXPECT_EQ(read_file(dir.file("USERS.BBS")), users);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LEVELINT.1")));
    EXPECT_NE(read_file(dir.file("ZEVOZIVU.LOG")).find("LEVELINT.1 is no intent record of this door: left as it is"),
              std::string::npos);
}

// A kill at the third sync of the post (the index record written, the
// counters not) or at the second (text and header written, no index
// record), then a start: ActiveMsgs counts the index's messages; a post
// that never reached the index is cut from .jhr and .jdt, and TEMPMSG.TMP
// never held its text.
TEST_F(NoticeDurability, KillAtASyncOfThePostIsSettledAtTheNextStart)
{
    const std::vector<int> syncs = notice_fdatasyncs();
    if (syncs.size() != 4) GTEST_SKIP() << "strace cannot trace here";
    struct Case {
        int sync;      // of the post's four, from 1
        bool posted;   // the notice in the index when killed
    } cases[] = {{3, true}, {2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("killed at the post's sync " + std::to_string(c.sync));
        ASSERT_TRUE(write_board(dir.path(), board_users()));
        std::filesystem::remove(dir.file("TEMPMSG.TMP"));
        const size_t jhr = read_file(dir.file("NOTICES.jhr")).size(), jdt = read_file(dir.file("NOTICES.jdt")).size();
        const std::string inject = "inject=fdatasync:signal=SIGKILL:when=" + std::to_string(syncs[c.sync - 1]);
        if (!killed_by({"-e", "trace=fdatasync", "-e", inject})) GTEST_SKIP() << "strace cannot kill here";
        EXPECT_EQ(notices_now(), c.posted ? 1u : 0u);
        restart();
        EXPECT_EQ(level_now(), c.posted ? 99 : 50);
        EXPECT_EQ(notices_now(), c.posted ? 1u : 0u);
        EXPECT_EQ(jam_le32(read_file(dir.file("NOTICES.jhr")), 12), notices_now()) << "ActiveMsgs";
        EXPECT_FALSE(std::filesystem::exists(dir.file("LEVELINT.1")));
        if (!c.posted) {
            EXPECT_EQ(read_file(dir.file("NOTICES.jhr")).size(), jhr);
            EXPECT_EQ(read_file(dir.file("NOTICES.jdt")).size(), jdt);
            EXPECT_FALSE(std::filesystem::exists(dir.file("TEMPMSG.TMP")));
        }
        std::filesystem::remove(dir.file("ZEVOZIVU.LOG"));
    }
}

// The record's fsync fails (EIO): no OK, the intent record kept, and the
// next start completes the change.
TEST_F(NoticeDurability, FailedRecordSyncIsCompletedAtTheNextStart)
{
    std::string log = change_level({"-P", dir.file("USERS.BBS"), "-e", "inject=fsync:error=EIO:when=1"}, "写回失败");
    if (log.find("fsync") == std::string::npos) GTEST_SKIP() << "strace cannot inject here";
    EXPECT_EQ(notices_now(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir.file("LEVELINT.1")));
    EXPECT_NE(read_file(dir.file("ZEVOZIVU.LOG")).find("Level of 张伟 not changed: write-back failed, notice 1 posted"),
              std::string::npos);
    restart();
    EXPECT_EQ(level_now(), 99);
    EXPECT_EQ(notices_now(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("LEVELINT.1")));
}

// Node 1 is killed at its first write of USERS.BBS (张伟 50 -> 99, its
// notice posted); node 2 then changes 张伟 to 60 and back to 50.  Node 1's
// next start leaves the level node 2 left, and says the intent was
// superseded.
TEST_F(NoticeDurability, IntentOfAKilledNodeIsSupersededByLaterChanges)
{
    if (!killed_at_first_write("USERS.BBS")) GTEST_SKIP() << "strace cannot kill here";
    ASSERT_TRUE(std::filesystem::exists(dir.file("LEVELINT.1")));
    {
        DoorRun node2;
        ASSERT_TRUE(node2.start(dir.path(), {"-L", "-USERNAME", "Sysop", "-N", "2"}, DoorSide::Local));
        ASSERT_TRUE(node2.wait_for_text(MENU, 10000)) << node2.screen().dump();
        node2.send(DOWN);
        for (const char *step : {"60", "50"}) {
            node2.settle(300);
            node2.send("\r");
            node2.settle(300);
            node2.send(std::string(step) + "\r");
            node2.settle(300);
            node2.send("back and forth\r");
            const std::string shown = std::string("===> OK, 通知信号为") + (step[0] == '6' ? "2" : "3");
            ASSERT_TRUE(node2.wait_until([&] { return node2.screen().row_contains(22, shown); }, 10000))
                << node2.screen().dump();
        }
        node2.send("\x1b");
        EXPECT_EQ(node2.wait_exit(10000), 0);
    }
    ASSERT_EQ(level_now(), 50);
    restart();
    EXPECT_EQ(level_now(), 50) << "node 2's level stays";
    EXPECT_EQ(notices_now(), 3u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("LEVELINT.1")));
    const std::string log = read_file(dir.file("ZEVOZIVU.LOG"));
    EXPECT_NE(log.find("Level change of 张伟 50 -> 99, notice 1 (6:700/100 "), std::string::npos) << log;
    EXPECT_NE(log.find("a later notice to the user in the base (notice 3): superseded; dropped"), std::string::npos)
        << log;
}

}  // namespace
