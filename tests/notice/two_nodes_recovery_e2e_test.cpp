// A change cut off on one node while another node goes on posting, with
// the real programs: node 1's change of 张伟 (50 -> 77, zevozivu-admin set)
// is killed before, or fails at, each of its file operations by the
// fault-injection library; node 2 then changes 张伟 with a notice smaller
// than, as large as or larger than node 1's, in the same second or five
// minutes later, or makes the very same change in the same second, or does
// nothing; then the door starts again on node 1 and settles
// what the change left.  After each: every notice either node committed
// is in the base with its index record, and no other; 张伟's record holds
// the level of the last notice to him; ActiveMsgs is what the index holds;
// no notice number is used twice; TEMPMSG.TMP is the last notice posted;
// nothing of node 1's change is left behind, and its own bytes are cut off
// only when nothing follows them.  And two changes in one call of the
// door, the first one's record sync failing: the second settles the first
// before it writes its own intent record, or is refused.
#include "tests/notice/jam_base_reader.h"
#include "tests/support/admin_run.h"
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char LIBFAKETIME[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const char *const NODE1_TIME = "2024-03-01 12:00:00";

std::string u8(const char8_t *s) { return reinterpret_cast<const char *>(s); }

// One file operation of node 1's change, before which it is killed.
struct Step {
    const char *what;
    const char *op;     // as the fault-injection library names it
    const char *file;   // nullptr: the board's directory
    int at;
    // Node 1's notice in the base and its record at 77 once the operation
    // is killed, or fails (a failed post is undone, a failed record write
    // or sync keeps the intent record, the rest is logged); with a failure,
    // whether the change is done (the tool's exit status 0).
    bool posted_killed, written_killed;
    bool posted_failed, written_failed, done_failed;
};

const Step STEPS[] = {
    {"intent record renamed into place", "rename", "LEVELINT.1", 1, false, false, false, false, false},
    {"intent record's directory synced", "sync", nullptr, 1, false, false, false, false, false},
    {"notice's first byte", "write", "NOTICES.jdt", 1, false, false, false, false, false},
    {"header (text written)", "write", "NOTICES.jhr", 1, false, false, false, false, false},
    {"index record (text and header written)", "write", "NOTICES.jdx", 1, false, false, false, false, false},
    {"counters (index record written)", "write", "NOTICES.jhr", 3, true, false, false, false, false},
    {"record (the whole notice posted)", "write", "USERS.BBS", 1, true, false, true, false, false},
    {"record's sync", "sync", "USERS.BBS", 1, true, true, true, true, false},
    {"TEMPMSG.TMP (record written and synced)", "rename", "TEMPMSG.TMP", 1, true, true, true, true, true},
    {"intent record's removal", "unlink", "LEVELINT.1", 1, true, true, true, true, true},
};
constexpr int STEP_COUNT = sizeof STEPS / sizeof STEPS[0];

// How the operation goes wrong: the process is killed before it (a power
// cut), or it fails (the fault-injection library's errno names).
const char *const FAULTS[] = {"kill", "EIO", "ENOSPC"};

// What node 2 does after the kill: its operator's name makes its header
// (and beyond 32 bytes its text) smaller, as large or larger than node 1's
// (operator Sysop); the very same change in the same second differs from
// node 1's notice in its MSGID alone.
struct Node2 {
    const char *what;
    const char *op;   // nullptr: node 2 posts nothing
    const char *time;
    const char *level, *reason;
};

const char *const LATER = "2024-03-01 12:05:00";
const Node2 NODE2[] = {
    {"nothing", nullptr, nullptr, nullptr, nullptr},
    {"a smaller notice, same second", "Ann", NODE1_TIME, "60", "node 2"},
    {"an equal notice, same second", "Admin", NODE1_TIME, "60", "node 2"},
    {"a larger notice, same second", "Administrator of the Quorvane BBS", NODE1_TIME, "60", "node 2"},
    {"the very same notice, same second", "Sysop", NODE1_TIME, "77", "node 1"},
    {"a smaller notice, later", "Ann", LATER, "60", "node 2"},
    {"an equal notice, later", "Admin", LATER, "60", "node 2"},
    {"a larger notice, later", "Administrator of the Quorvane BBS", LATER, "60", "node 2"},
};

std::vector<BoardUser> board_users()
{
    std::vector<BoardUser> users = three_user_board();
    for (const char *op : {"Ann", "Admin", "Administrator of the Quorvane BBS"}) {
        BoardUser u;
        u.name = op;
        u.security = 255;
        users.push_back(u);
    }
    return users;
}

// The level a notice's text announces ("   50 ==> 77"), or -1.
int announced_level(const std::string &text)
{
    const size_t at = text.find(" ==> ");
    return at == std::string::npos ? -1 : atoi(text.c_str() + at + 5);
}

// The notice's text as TEMPMSG.TMP holds it.
std::string as_notice_file(const std::string &posted)
{
    std::string file;
    for (size_t i = 0; i + 1 < posted.size(); i++) file += posted[i] == '\r' ? "\r\n" : std::string(1, posted[i]);
    return file;
}

class TwoNodes : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    void SetUp() override
    {
        if (access(LIBFAKETIME, R_OK) != 0) GTEST_SKIP() << "libfaketime is not installed";
    }
    // The environment of a run on node at the fake time (nullptr: the
    // clock's own), with the fault-injection library aimed at step (null:
    // no fault).
    std::vector<std::string> env(int node, const char *time, const Step *step, const char *fault = "kill")
    {
        std::vector<std::string> e = {"TASK=" + std::to_string(node),
                                      "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
        std::string preload = std::string("LD_PRELOAD=") + FAULT_SHIM;
        if (time) {
            preload += std::string(":") + LIBFAKETIME;
            e.push_back(std::string("FAKETIME=") + time);
        }
        e.push_back(preload);
        if (step) {
            const std::string file = step->file ? step->file : fs::path(dir->path()).filename().string();
            e.insert(e.end(), {std::string("FAULT_OP=") + step->op, "FAULT_FILE=" + file,
                               "FAULT_AT=" + std::to_string(step->at), std::string("FAULT_DO=") + fault});
        }
        return e;
    }
    void restart_node_1()
    {
        DoorRun run;
        ASSERT_TRUE(run.start(dir->path(), {"-L", "-USERNAME", "Sysop", "-N", "1"}, DoorSide::Local,
                              {"ASAN_OPTIONS=detect_leaks=0"}));
        ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(10000), 0) << run.errors();
    }
    uint16_t zhang_level()
    {
        std::string r = read_user_record(dir->file("USERS.BBS"), 1);
        return (uint16_t)((uint8_t)r.at(450) | (uint8_t)r.at(451) << 8);
    }
    void run_case(const Step &step, const char *fault, const Node2 &node2);

    std::unique_ptr<TempDir> dir;
};

void TwoNodes::run_case(const Step &step, const char *fault, const Node2 &node2)
{
    dir = std::make_unique<TempDir>();
    ASSERT_TRUE(write_board(dir->path(), board_users()));
    const std::string jhr0 = read_file(dir->file("NOTICES.jhr")), jdt0 = read_file(dir->file("NOTICES.jdt"));
    const bool killed = strcmp(fault, "kill") == 0;
    const bool committed = killed ? step.posted_killed : step.posted_failed;
    const bool record_written = killed ? step.written_killed : step.written_failed;

    // Node 1, killed, or told why it did not change the level.
    AdminRun r = run_admin(dir->path(), {"set", u8(u8"张伟"), "77", "--operator", "Sysop", "--reason", "node 1"},
                           "C.UTF-8", {}, env(1, NODE1_TIME, &step, fault));
    if (killed) {
        ASSERT_EQ(r.status, -1) << "node 1 was not killed: " << r.out << r.err;
    } else {
        ASSERT_EQ(r.status, step.done_failed ? 0 : 1) << r.out << r.err;
        EXPECT_LE(split_lines(r.err).size(), 1u) << r.err;
    }
    ASSERT_EQ(read_jam_base(dir->file("NOTICES")).size(), committed ? 1u : 0u);
    if (!killed && !step.file) {
        EXPECT_TRUE(log_has_entry(dir->file("ZEVOZIVU.LOG"), "Level of 张伟 not changed: notice failed, intent record "
                                                              "not on the disk (its directory not synced), removed"));
        EXPECT_FALSE(fs::exists(dir->file("LEVELINT.1")));
    }

    // Node 2.
    if (node2.op) {
        r = run_admin(dir->path(), {"set", u8(u8"张伟"), node2.level, "--operator", node2.op, "--reason", node2.reason},
                      "C.UTF-8", {}, env(2, node2.time, nullptr));
        ASSERT_EQ(r.status, 0) << r.err;
    }
    restart_node_1();

    // Every notice committed, in the order posted, and no other.
    std::vector<JamMessage> base = read_jam_base(dir->file("NOTICES"));
    std::vector<std::string> senders;
    for (const JamMessage &m : base) senders.push_back(m.sub(2));
    std::vector<std::string> expected;
    if (committed) expected.push_back("Sysop");
    if (node2.op) expected.push_back(node2.op);
    EXPECT_EQ(senders, expected);
    std::set<std::string> msgids;
    for (size_t k = 0; k < base.size(); k++) {
        EXPECT_EQ(base[k].number, k + 1) << "a notice number used twice or skipped";
        EXPECT_EQ(base[k].sub(3), "张伟");
        msgids.insert(base[k].sub(4));
    }
    EXPECT_EQ(msgids.size(), base.size()) << "a MSGID used twice";

    // The record holds what the last notice announces; with none, 50.
    const int last = base.empty() ? 50 : announced_level(base.back().text);
    EXPECT_EQ(zhang_level(), last);
    if (node2.op && !base.empty()) {
        const std::string change = std::string(record_written ? "   77 ==> " : "   50 ==> ") + node2.level;
        EXPECT_NE(base.back().text.find(change), std::string::npos) << base.back().text;
    }

    // The counters agree with the index.
    const std::string jhr = read_file(dir->file("NOTICES.jhr"));
    EXPECT_EQ(jam_le32(jhr, 12), base.size()) << "ActiveMsgs";
    EXPECT_GE(jam_le32(jhr, 8), base.size()) << "ModCounter";

    // TEMPMSG.TMP holds the last notice posted (one whose renaming failed
    // is logged).
    const bool placing_failed = !killed && strcmp(step.op, "rename") == 0 && strcmp(step.file, "TEMPMSG.TMP") == 0;
    if (placing_failed && !node2.op) {
        EXPECT_FALSE(fs::exists(dir->file("TEMPMSG.TMP")));
        EXPECT_TRUE(log_has_entry(dir->file("ZEVOZIVU.LOG"), std::string("TEMPMSG.TMP not replaced, notice 1 posted: ") +
                                                                 strerror(strcmp(fault, "EIO") == 0 ? EIO : ENOSPC)));
    } else if (!base.empty()) {
        EXPECT_EQ(read_file(dir->file("TEMPMSG.TMP")), as_notice_file(base.back().text));
    } else {
        EXPECT_FALSE(fs::exists(dir->file("TEMPMSG.TMP")));
    }

    // The restart's line says what it found and did.
    const bool intent_left = killed ? &step != &STEPS[0]
                                    : strcmp(step.op, "unlink") == 0 || (step.file && strcmp(step.file, "USERS.BBS") == 0);
    const std::string settled = "Level change of 张伟 50 -> 77, notice 1 (6:700/100 ";
    const std::string outcome = !committed        ? "left by an earlier run: notice not in the base, change not made"
                                : node2.op        ? "left by an earlier run: a later notice to the user in the base "
                                                    "(notice 2): superseded; dropped"
                                : record_written ? "left by an earlier run: notice in the base, record already at the new "
                                                    "level and synced"
                                                  : "left by an earlier run: notice in the base, new level written";
    const bool placed = committed && !node2.op;
    int lines = 0;
    for (const std::string &e : log_entries(dir->file("ZEVOZIVU.LOG")))
        if (e.rfind(settled, 0) == 0) {
            lines++;
            EXPECT_NE(e.find(outcome), std::string::npos) << e;
            EXPECT_EQ(e.find("; put in TEMPMSG.TMP, the last notice posted") != std::string::npos, placed) << e;
        }
    EXPECT_EQ(lines, intent_left ? 1 : 0);

    // Nothing of node 1's change left behind; what it wrote of a post not
    // made is cut off only when nothing follows it.
    EXPECT_FALSE(fs::exists(dir->file("LEVELINT.1")));
    EXPECT_FALSE(fs::exists(dir->file("LEVELINT.1.new")));
    const std::string log = read_file(dir->file("ZEVOZIVU.LOG"));
    if (node2.op) {
        EXPECT_EQ(log.find("cut from"), std::string::npos) << log;
    } else if (!committed) {
        EXPECT_EQ(jhr, jhr0) << "the post's own bytes cut off";
        EXPECT_EQ(read_file(dir->file("NOTICES.jdt")), jdt0);
    }
}

TEST_P(TwoNodes, CutOffChangeThenAnotherNodeThenRestart)
{
    const Step &step = STEPS[std::get<0>(GetParam())];
    const char *fault = FAULTS[std::get<1>(GetParam())];
    for (const Node2 &node2 : NODE2) {
        SCOPED_TRACE(std::string("node 1 meets ") + fault + " at its " + step.what + "; node 2 posts " + node2.what);
        run_case(step, fault, node2);
        if (HasFatalFailure()) return;
    }
}

// Two changes in one call of the door, the first one's record sync
// failing: the first keeps its intent record (row 22: 写回失败), and the
// second settles it before it writes its own, never over it; when that
// settling's sync fails too, the second change is refused (上次未完) and
// the intent record stays as it was.
TEST(TwoChangesInOneCall, TheSecondSettlesTheFirstWhoseRecordFailed)
{
    struct Case {
        const char *what;
        const char *fault_at;   // the user file's syncs that fail
        const char *second_shown;
        size_t notices;
        uint16_t tom;
        const char *settled;    // the settling's outcome in the log
        const char *second_logged;
    } cases[] = {
        {"the next sync goes through", "1", "===> OK, 通知信号为2", 2, 20,
         "left unsettled by an earlier change: notice in the base, record already at the new level and synced",
         "Level of Tom 10 -> 20, notice 2"},
        {"every sync fails", "1+", "===> 上次未完, 级别未改", 1, 10,
         "left unsettled by an earlier change: notice in the base but the record or the base cannot be "
         "written; left",
         "Level of Tom not changed: an earlier change on this node is not settled (see its line)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(write_board(dir.path(), three_user_board()));
        DoorRun run;
        ASSERT_TRUE(run.start(dir.path(), {"-L", "-USERNAME", "Sysop"}, DoorSide::Local,
                              {std::string("LD_PRELOAD=") + FAULT_SHIM, "FAULT_OP=sync", "FAULT_FILE=USERS.BBS",
                               std::string("FAULT_AT=") + c.fault_at, "FAULT_DO=EIO",
                               "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"}));
        ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
        const std::string DOWN = "\x1b[B";
        const char *levels[] = {"77\r", "20\r"};
        const char *shown[] = {"===> 写回失败, 级别未改", c.second_shown};
        for (int k = 0; k < 2; k++) {
            run.send(DOWN + "\r");
            run.settle(300);
            run.send(levels[k]);
            run.settle(300);
            run.send("why\r");
            ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, shown[k]); }, 10000))
                << run.screen().dump();
            run.settle(2300);   // a failure is shown for two seconds
        }
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(10000), 0) << run.errors();

        std::vector<JamMessage> base = read_jam_base(dir.file("NOTICES"));
        ASSERT_EQ(base.size(), c.notices);
        EXPECT_NE(base[0].text.find("   50 ==> 77"), std::string::npos) << base[0].text;
        if (c.notices == 2) {
            EXPECT_NE(base[1].text.find("   10 ==> 20"), std::string::npos) << base[1].text;
        }
        uint16_t level = 0;
        EXPECT_TRUE(read_user_security(dir.file("USERS.BBS"), "张伟", &level));
        EXPECT_EQ(level, 77) << "written, if not synced";
        EXPECT_TRUE(read_user_security(dir.file("USERS.BBS"), "Tom", &level));
        EXPECT_EQ(level, c.tom);
        EXPECT_EQ(fs::exists(dir.file("LEVELINT.1")), c.notices == 1);
        const std::string log = dir.file("ZEVOZIVU.LOG");
        EXPECT_TRUE(log_has_entry(log, "Level of 张伟 not changed: write-back failed, notice 1 posted"));
        bool settled = false;
        for (const std::string &e : log_entries(log))
            settled = settled || (e.rfind("Level change of 张伟 50 -> 77, notice 1 (6:700/100 ", 0) == 0 &&
                                  e.find(c.settled) != std::string::npos);
        EXPECT_TRUE(settled) << c.settled;
        EXPECT_TRUE(log_has_entry(log, c.second_logged)) << c.second_logged;
    }
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<int, int>> &info)
{
    static const char *const names[] = {"IntentRename", "DirectorySync", "FirstByte",  "Header",
                                         "Index",        "Counters",      "Record",     "RecordSync",
                                         "NoticeFile",   "IntentRemoval"};
    static_assert(sizeof names / sizeof names[0] == STEP_COUNT);
    static const char *const faults[] = {"Killed", "Eio", "Enospc"};
    return std::string(names[std::get<0>(info.param)]) + faults[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachStep, TwoNodes,
                         ::testing::Combine(::testing::Range(0, STEP_COUNT), ::testing::Range(0, 3)), case_name);

}  // namespace
