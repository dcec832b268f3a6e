// The level change under faults, driven through the door on a small board
// with a DOOR.SYS: the board's hang-up signals and a closed line at the
// reason prompt and while the JAM base's lock is held by another process,
// the user file replaced or cut short at the reason prompt, and two doors
// posting from one directory at once.  After every end the user file and
// the base agree (both changed or neither) and the drop file was written
// back with the operator's own new level.
#include "tests/notice/jam_base_reader.h"
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string DOWN = "\x1b[B";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string OWN_OK = "-OK- 不要告诉别人! －K.TR";
const std::string REASON_PROMPT = "留言:";
const std::string LOCK_WAIT = "===> 信区忙, 请稍候...";
constexpr size_t TOM = 2;

// The board's way of changing its user file: a new copy renamed over it.
void put_new_copy(const std::string &dir, const std::vector<BoardUser> &users)
{
    ASSERT_TRUE(write_users_bbs(dir + "/USERS.NEW", users));
    std::filesystem::rename(dir + "/USERS.NEW", dir + "/USERS.BBS");
}

// A 31-line DOOR.SYS for the operator Sysop, local (COM0) or on COM1.
void write_door_sys(const std::string &path, DoorSide side)
{
    std::string bytes;
    for (int i = 1; i <= 31; i++) {
        std::string line = std::to_string(i);
        if (i == 1) line = side == DoorSide::Local ? "COM0:" : "COM1:";
        if (i == 2) line = side == DoorSide::Local ? "0" : "38400";
        if (i == 10) line = "SYSOP";
        if (i == 15) line = "255";
        if (i == 18) line = "3600";
        if (i == 19) line = "60";
        if (i == 20) line = "GR";
        bytes += line + "\r\n";
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

// Another process's write lock on byte 0 of the base's header file, as a
// tosser holds it while it works on the base.
class BaseLock {
public:
    explicit BaseLock(const std::string &jhr)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Nothing of the test's but the two pipe ends: a pty kept open
            // here would keep a line alive that the test closes.
            for (int fd = 3; fd < 1024; fd++)
                if (fd != ready[1] && fd != release_[0]) close(fd);
            int fd = open(jhr.c_str(), O_RDWR);
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_len = 1;
            char ok = (fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0) ? 'y' : 'n';
            if (write(ready[1], &ok, 1) != 1) _exit(1);
            char c;
            while (read(release_[0], &c, 1) < 0) {
            }
            _exit(0);
        }
        char ok = 'n';
        held_ = read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
        close(ready[1]);
    }
    ~BaseLock() { release(); }
    bool held() const { return held_; }
    void release()
    {
        if (pid_ <= 0) return;
        close(release_[1]);
        close(release_[0]);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

enum class Fault { Sighup, Sigterm, LineClosed };

const char *fault_name(Fault f)
{
    return f == Fault::Sighup ? "SIGHUP" : f == Fault::Sigterm ? "SIGTERM" : "line closed";
}

class LevelFaults : public ::testing::TestWithParam<DoorSide> {
protected:
    void SetUp() override { fresh_board(); }
    // The board as at its start, also between the cases of one test.
    void fresh_board()
    {
        for (const auto &e : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(e.path());
        ASSERT_TRUE(write_board(dir.path(), three_user_board()));
        write_door_sys(dir.file("DOOR.SYS"), GetParam());
    }
    void start(DoorRun &run, const std::vector<std::string> &args = {})
    {
        ASSERT_TRUE(run.start(dir.path(), args, GetParam()));
        ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
        run.settle(200);
    }
    static void keys(DoorRun &run, const std::string &k, int quiet_ms = 250)
    {
        run.send(k);
        run.settle(quiet_ms);
    }
    // The operator gives himself level 77, then picks Tom, level 30, and
    // stops at the reason prompt.
    void own_change_then_reason_prompt(DoorRun &run)
    {
        keys(run, "\r");
        keys(run, "77\r");
        ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, OWN_OK); }))
            << run.screen().dump();
        run.settle(300);
        keys(run, DOWN + DOWN + "\r");
        keys(run, "30\r");
        ASSERT_TRUE(run.screen().row_contains(22, REASON_PROMPT)) << run.screen().dump();
    }
    void inflict(DoorRun &run, Fault f)
    {
        if (f == Fault::Sighup) kill(run.pid(), SIGHUP);
        if (f == Fault::Sigterm) kill(run.pid(), SIGTERM);
        if (f == Fault::LineClosed) run.hang_up();
    }
    std::vector<Fault> faults() const
    {
        // Closing the local console's pty is a SIGHUP to the door as well.
        return {Fault::Sighup, Fault::Sigterm, Fault::LineClosed};
    }
    uint16_t level_of(size_t index)
    {
        std::string r = read_user_record(dir.file("USERS.BBS"), index);
        return (uint16_t)((uint8_t)r.at(450) | (uint8_t)r.at(451) << 8);
    }
    // The end of a call cut off by a fault: errorlevel 1, the carrier
    // line last in the log, the own level back in DOOR.SYS.
    void expect_carrier_end(DoorRun &run)
    {
        EXPECT_EQ(run.wait_exit(8000), 1) << run.errors();
        std::vector<std::string> log = log_entries(dir.file("ZEVOZIVU.LOG"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "Carrier lost, exiting door");
        std::vector<std::string> door_sys = read_crlf_lines(dir.file("DOOR.SYS"));
        ASSERT_EQ(door_sys.size(), 31u);
        EXPECT_EQ(door_sys[14], "77") << "the own new level goes back to the board";
        EXPECT_EQ(level_of(0), 77);
    }
    // While another process holds the base's lock, door a picks a user
    // (a_pick) and gives the level a_level with reason "from node A", door
    // b likewise; both wait for the lock, which is then let go; both post
    // and are ended.
    void post_both_behind_a_lock(DoorRun &a, const std::string &a_pick, const std::string &a_level, DoorRun &b,
                                 const std::string &b_pick, const std::string &b_level)
    {
        BaseLock lock(dir.file("NOTICES.jhr"));
        ASSERT_TRUE(lock.held());
        keys(a, a_pick);
        keys(a, a_level + "\r");
        keys(a, "from node A\r");
        keys(b, b_pick);
        keys(b, b_level + "\r");
        keys(b, "from node B\r");
        ASSERT_TRUE(a.wait_until([&] { return a.screen().row_contains(22, LOCK_WAIT); }, 3000));
        ASSERT_TRUE(b.wait_until([&] { return b.screen().row_contains(22, LOCK_WAIT); }, 3000));
        lock.release();
        for (DoorRun *r : {&a, &b}) {
            ASSERT_TRUE(r->wait_until([&] { return r->screen().row_contains(22, "===> OK"); }))
                << r->screen().dump();
            r->settle(300);
            r->send("\x1b");
            EXPECT_EQ(r->wait_exit(), 0);
        }
    }
    void expect_no_private_notice_files()
    {
        for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
            std::string name = e.path().filename().string();
            EXPECT_TRUE(name.rfind("TEMPMSG.", 0) != 0 || name == "TEMPMSG.TMP") << name;
        }
    }

    TempDir dir;
};

// A fault at the reason prompt: the call ends there, nothing is posted and
// Tom keeps his level.
TEST_P(LevelFaults, AtTheReasonPromptNeitherChanges)
{
    for (Fault f : faults()) {
        SCOPED_TRACE(fault_name(f));
        fresh_board();
        DoorRun run;
        start(run);
        own_change_then_reason_prompt(run);
        keys(run, "abc");
        inflict(run, f);
        expect_carrier_end(run);
        EXPECT_EQ(level_of(TOM), 10);
        EXPECT_TRUE(read_jam_base(dir.file("NOTICES")).empty());
        EXPECT_FALSE(std::filesystem::exists(dir.file("TEMPMSG.TMP")));
    }
}

// A fault while the door waits for the base's lock: the door shows that it
// waits, and once the lock is free it posts the notice and writes the
// record before the end takes effect.
TEST_P(LevelFaults, WhileTheLockIsWaitedForBothChange)
{
    for (Fault f : faults()) {
        SCOPED_TRACE(fault_name(f));
        fresh_board();
        DoorRun run;
        start(run);
        own_change_then_reason_prompt(run);
        BaseLock lock(dir.file("NOTICES.jhr"));
        ASSERT_TRUE(lock.held());
        keys(run, "late\r");
        ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, LOCK_WAIT); }, 3000))
            << run.screen().dump();
        inflict(run, f);
        EXPECT_EQ(run.wait_exit(800), -1) << "the end waits for the writing steps";
        lock.release();
        expect_carrier_end(run);
        EXPECT_EQ(level_of(TOM), 30);
        std::vector<JamMessage> base = read_jam_base(dir.file("NOTICES"));
        ASSERT_EQ(base.size(), 1u);
        EXPECT_EQ(base[0].sub(3), "Tom");
        EXPECT_NE(base[0].text.find("理由:late "), std::string::npos) << base[0].text;
        std::vector<std::string> log = log_entries(dir.file("ZEVOZIVU.LOG"));
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], "Level of Tom 10 -> 30, notice 1");
        expect_no_private_notice_files();
    }
}

// The board cuts the user file short or replaces it while the operator
// types the reason.  A replaced file gets the change (the door opens the
// new copy); a record that is gone gets no notice and the file no record.
TEST_P(LevelFaults, UserFileChangedAtTheReasonPrompt)
{
    struct Case {
        const char *what;
        void (*change)(const std::string &dir);
        bool changed;
    } cases[] = {
        {"replaced by a new copy",
         [](const std::string &d) {
             std::vector<BoardUser> users = three_user_board();
             users[TOM].credit = 12345;   // the board's own change in the copy
             put_new_copy(d, users);
         },
         true},
        {"truncated before the record",
         [](const std::string &d) { std::filesystem::resize_file(d + "/USERS.BBS", 2 * 1016); }, false},
        {"replaced by a copy with another user there",
         [](const std::string &d) {
             std::vector<BoardUser> users = three_user_board();
             users[TOM].name = "Ann";
             put_new_copy(d, users);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_board();
        DoorRun run;
        start(run);
        own_change_then_reason_prompt(run);
        c.change(dir.path());
        std::string users = read_file(dir.file("USERS.BBS"));
        keys(run, "why\r", 400);
        const std::string shown = c.changed ? "===> OK, 通知信号为1" : "===> 找不到记录, 级别未改";
        ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, shown); }))
            << run.screen().dump();
        run.settle(2300);
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(), 0);
        EXPECT_EQ(read_jam_base(dir.file("NOTICES")).size(), c.changed ? 1u : 0u);
        std::string after = read_file(dir.file("USERS.BBS"));
        ASSERT_EQ(after.size(), users.size()) << "the file neither grows nor shrinks";
        if (c.changed) {
            EXPECT_EQ(level_of(TOM), 30);
            EXPECT_EQ(read_user_record(dir.file("USERS.BBS"), TOM).substr(440, 4),
                      std::string("\x39\x30\x00\x00", 4));
            after[TOM * 1016 + 450] = users[TOM * 1016 + 450];
        } else {
            std::vector<std::string> log = log_entries(dir.file("ZEVOZIVU.LOG"));
            EXPECT_NE(std::find(log.begin(), log.end(), "Level of Tom not changed: user record missing"),
                      log.end());
        }
        EXPECT_EQ(after, users) << "only the level byte differs";
    }
}

// The record goes away while the door waits for the lock: the record is
// read again under the lock, so nothing is posted, and row 22 and the log
// say why.
TEST_P(LevelFaults, RecordGoneWhileTheLockIsWaitedForPostsNothing)
{
    DoorRun run;
    start(run);
    own_change_then_reason_prompt(run);
    BaseLock lock(dir.file("NOTICES.jhr"));
    ASSERT_TRUE(lock.held());
    keys(run, "gone\r");
    ASSERT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, LOCK_WAIT); }, 3000));
    std::filesystem::resize_file(dir.file("USERS.BBS"), 2 * 1016);
    lock.release();
    ASSERT_TRUE(run.wait_until(
        [&] { return run.screen().text(22, 55, 80) == "===> 找不到记录, 级别未改 "; }))
        << run.screen().dump();
    run.settle(2300);
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(std::filesystem::file_size(dir.file("USERS.BBS")), 2u * 1016);
    EXPECT_EQ(read_jam_base(dir.file("NOTICES")).size(), 0u);
    std::vector<std::string> log = log_entries(dir.file("ZEVOZIVU.LOG"));
    EXPECT_NE(std::find(log.begin(), log.end(), "Level of Tom not changed: user record missing"), log.end());
}

// Two nodes in one board directory post at the same moment: each notice in
// the base carries its own call's text, never the other's.
TEST_P(LevelFaults, TwoDoorsPostingAtOnceKeepTheirOwnText)
{
    DoorRun a, b;
    start(a);
    start(b);
    post_both_behind_a_lock(a, DOWN + "\r", "40", b, DOWN + DOWN + "\r", "20");   // 张伟 and Tom
    std::vector<JamMessage> base = read_jam_base(dir.file("NOTICES"));
    ASSERT_EQ(base.size(), 2u);
    for (const JamMessage &m : base) {
        bool to_a = m.sub(3) == "张伟";
        EXPECT_NE(m.text.find(to_a ? "用  户:张伟 " : "用  户:Tom "), std::string::npos) << m.text;
        EXPECT_NE(m.text.find(to_a ? "from node A" : "from node B"), std::string::npos) << m.text;
        EXPECT_EQ(m.text.find(to_a ? "from node B" : "from node A"), std::string::npos) << m.text;
    }
    EXPECT_EQ(level_of(1), 40);
    EXPECT_EQ(level_of(TOM), 20);
    expect_no_private_notice_files();
}

// Two nodes change one user at once: the old level each notice and audit
// line gives is the one it replaced, so the second names the first's new
// level and the user's notices form a chain.
TEST_P(LevelFaults, TwoDoorsChangingOneUserChainTheirNotices)
{
    DoorRun a, b;
    start(a);
    start(b, {"-N", "2"});
    post_both_behind_a_lock(a, DOWN + "\r", "40", b, DOWN + "\r", "20");   // 张伟, 50, on both
    std::vector<JamMessage> base = read_jam_base(dir.file("NOTICES"));
    ASSERT_EQ(base.size(), 2u);
    const bool a_first = base[0].text.find("from node A") != std::string::npos;
    const int first = a_first ? 40 : 20, second = a_first ? 20 : 40;
    EXPECT_NE(base[0].text.find("   50 ==> " + std::to_string(first)), std::string::npos) << base[0].text;
    EXPECT_NE(base[1].text.find(std::to_string(first) + " ==> " + std::to_string(second)), std::string::npos)
        << base[1].text;
    EXPECT_EQ(level_of(1), second);
    std::vector<std::string> log = log_entries(dir.file("ZEVOZIVU.LOG"));
    const std::string chained = "Level of 张伟 " + std::to_string(first) + " -> " + std::to_string(second) + ", notice 2";
    EXPECT_NE(std::find(log.begin(), log.end(), chained), log.end()) << chained;
}

INSTANTIATE_TEST_SUITE_P(BothSides, LevelFaults,
                         ::testing::Values(DoorSide::Local, DoorSide::Caller),
                         [](const ::testing::TestParamInfo<DoorSide> &info) {
                             return info.param == DoorSide::Local ? "Local" : "Caller";
                         });

}  // namespace
