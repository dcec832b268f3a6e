// The JAM writer under crashes and concurrency: the order in which a
// message's files reach the disk, a sync that fails leaving the base byte
// for byte as it was, and message identifiers that stay distinct within a
// base, also with several processes posting at once.
#include "notice/jam.h"
#include "notice/jam_subfields.h"
#include "tests/notice/jam_base_reader.h"
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"
#include "tools/board_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uint32_t kClock = 0x6b29bad4;
uint32_t Clock_Now = kClock;
uint32_t test_clock() { return Clock_Now; }

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The extension of the file open on fd (".jdt"), or the whole path.
std::string file_of(int fd)
{
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0) return "?";
    std::string path(target, (size_t)n);
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot);
}

// Every sync the writer asks for: the file and what the base held then.
struct SyncCall {
    std::string file;
    size_t jdt_size, jhr_size, jdx_size;
    uint32_t mod_counter;
};
std::vector<SyncCall> Syncs;
std::string Base_Path;
int Fail_Sync_Number = 0;   // the sync (from 1) that fails; 0: none

int recording_sync(int fd)
{
    std::string h = read_file(Base_Path + ".jhr");
    Syncs.push_back({file_of(fd), read_file(Base_Path + ".jdt").size(), h.size(),
                     read_file(Base_Path + ".jdx").size(), h.size() >= 12 ? jam_le32(h, 8) : 0});
    return (int)Syncs.size() == Fail_Sync_Number ? -1 : 0;
}

class JamDurability : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock_Now = kClock;
        Jam_Clock = test_clock;
        Jam_Sync = recording_sync;
        Syncs.clear();
        Fail_Sync_Number = 0;
        base_ = Base_Path = dir_.file("notice");
        ASSERT_TRUE(write_empty_jam_base(base_));
        text_ = dir_.file("TEMPMSG.TMP");
        write_file(text_, "\r\nthe notice\r\nlast");
    }
    void TearDown() override
    {
        Jam_Clock = Jam_Local_Clock;
        Jam_Sync = fdatasync;
        Jam_Serial_Source = Jam_Random_Serial;
    }
    UserMsg envelope(const char *address = "6:700/100")
    {
        UserMsg m;
        memset(&m, 0, sizeof m);
        strcpy(m.FromWho, "Sysop");
        strcpy(m.ToWho, "张伟");
        snprintf(m.FromBBS, sizeof m.FromBBS, "%s", address);
        strcpy(m.ToBBS, "6:700/100");
        strcpy(m.Subject, "=== 升级通知单 === ");
        snprintf(m.MsgFileName, sizeof m.MsgFileName, "%s", text_.c_str());
        return m;
    }
    std::vector<std::string> all_files()
    {
        std::vector<std::string> f;
        for (const char *ext : {".jhr", ".jdt", ".jdx", ".jlr"}) f.push_back(read_file(base_ + ext));
        f.push_back(read_file(text_));
        return f;
    }
    std::vector<std::string> msgids()
    {
        std::vector<std::string> ids;
        for (const JamMessage &m : read_jam_base(base_)) ids.push_back(m.sub(4));
        return ids;
    }

    TempDir dir_;
    std::string base_, text_;
};

/* ==== Order on the disk ==== */

// Text, header, index, counters: each file is synced after its own write
// and before the next file is written.
TEST_F(JamDurability, SyncsTextHeaderIndexThenCounters)
{
    ASSERT_EQ(WriteJamMsg(base_.c_str(), envelope()), 1);   // a base with one message
    const size_t jhr0 = read_file(base_ + ".jhr").size(),
                 jdx0 = read_file(base_ + ".jdx").size();
    Syncs.clear();
    ASSERT_EQ(WriteJamMsg(base_.c_str(), envelope()), 2);
    const size_t jdt1 = read_file(base_ + ".jdt").size(), jhr1 = read_file(base_ + ".jhr").size();

    ASSERT_EQ(Syncs.size(), 4u);
    const SyncCall expected[] = {
        {".jdt", jdt1, jhr0, jdx0, 1},       // the text, nothing else yet
        {".jhr", jdt1, jhr1, jdx0, 1},       // the header behind it
        {".jdx", jdt1, jhr1, jdx0 + 8, 1},   // the index record makes it visible
        {".jhr", jdt1, jhr1, jdx0 + 8, 2},   // the counters last
    };
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Syncs[i].file, expected[i].file);
        EXPECT_EQ(Syncs[i].jdt_size, expected[i].jdt_size);
        EXPECT_EQ(Syncs[i].jhr_size, expected[i].jhr_size);
        EXPECT_EQ(Syncs[i].jdx_size, expected[i].jdx_size);
        EXPECT_EQ(Syncs[i].mod_counter, expected[i].mod_counter);
    }
}

// Whichever sync fails, the post fails and the base is byte for byte as it
// was, a torn index record included; the next post then goes through.
TEST_F(JamDurability, FailedSyncLeavesTheBaseAsItWas)
{
    ASSERT_EQ(WriteJamMsg(base_.c_str(), envelope()), 1);
    const std::string good_jdx = read_file(base_ + ".jdx");
    for (const char *tail : {"", "\x01\x02\x03"}) {
        for (int failing = 1; failing <= 4; failing++) {
            SCOPED_TRACE("sync " + std::to_string(failing) + ", torn tail " +
                         std::to_string(strlen(tail)));
            write_file(base_ + ".jdx", good_jdx + tail);
            std::vector<std::string> before = all_files();
            Syncs.clear();
            Fail_Sync_Number = failing;
            EXPECT_EQ(WriteJamMsg(base_.c_str(), envelope()), -1);
            EXPECT_EQ(all_files(), before);
        }
    }
    Fail_Sync_Number = 0;
    EXPECT_EQ(WriteJamMsg(base_.c_str(), envelope()), 2);
    EXPECT_EQ(read_jam_base(base_).size(), 2u);
}

/* ==== Message identifiers ==== */

// The serials the test's source gives, in turn; the last one again once
// they are used up.
std::vector<uint32_t> Draws;
size_t Drawn;
uint32_t test_serial()
{
    const uint32_t v = Draws.at(Drawn < Draws.size() ? Drawn : Draws.size() - 1);
    Drawn++;
    return v;
}

// The serial is drawn into eight digits and drawn again while one of the
// base's last messages of the same address has it; a source that keeps
// giving one value gets the next serial free of them.  A message of
// another program, or a "no header" record, is looked past.
TEST_F(JamDurability, SerialsAreDrawnAndNeverRepeatARecentOne)
{
    struct Post {
        std::vector<uint32_t> draws;
        const char *address;
        const char *msgid;
    } posts[] = {
        {{0x5b29bad4}, "6:700/100", "6:700/100 6b29bad4"},
        {{0x5b29bad4, 0x1}, "6:700/100", "6:700/100 10000001"},   // drawn again
        {{0x5b29bad4}, "2:5020/1", "2:5020/1 6b29bad4"},          // another address's may be alike
        {{0x0}, "6:700/100", "6:700/100 10000000"},               // eight digits, the smallest
        {{0xefffffff}, "6:700/100", "6:700/100 ffffffff"},        // the largest
        {{0xefffffff}, "6:700/100", "6:700/100 10000002"},        // taken: counted on, round past it
        {{0x5b29bad4}, "", " 6b29bad4"},
    };
    Jam_Serial_Source = test_serial;
    for (const Post &p : posts) {
        SCOPED_TRACE(p.msgid);
        Draws = p.draws;
        Drawn = 0;
        ASSERT_GT(WriteJamMsg(base_.c_str(), envelope(p.address)), 0);
        EXPECT_EQ(msgids().back(), p.msgid);
    }

    // Another program's message, its identifier in another form, and a
    // "no header" record after the last: the serials behind them count.
    std::string h = read_file(base_ + ".jhr"), x = read_file(base_ + ".jdx");
    uint32_t pos = jam_le32(x, 4);
    std::string foreign = h.substr(pos, 76 + jam_le32(h, pos + 8));
    foreign.replace(foreign.find("6:700/100 6b29bad4"), 18, "6:700/100 zz-wrong");
    std::string record(8, '\0');
    for (int i = 0; i < 4; i++) record[4 + i] = (char)(h.size() >> (8 * i));
    write_file(base_ + ".jhr", h + foreign);
    write_file(base_ + ".jdx", x + record + std::string(8, '\xff'));
    Draws = {0x5b29bad4, 0x5};
    Drawn = 0;
    ASSERT_EQ(WriteJamMsg(base_.c_str(), envelope()), 10);
    EXPECT_EQ(msgids().back(), "6:700/100 10000005") << "6b29bad4 is seen behind them";
}

// Eight processes post at once, all in the same second: every identifier
// is distinct, every message whole, the numbers 1 to N in index order.
TEST_F(JamDurability, ConcurrentPostersGetDistinctIdentifiers)
{
    constexpr int kProcesses = 8, kPosts = 40;
    Jam_Sync = fdatasync;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; p++) {
        pid_t pid = fork();
        if (pid == 0) {
            int failed = 0;
            for (int i = 0; i < kPosts; i++) failed += WriteJamMsg(base_.c_str(), envelope()) < 0;
            _exit(failed);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a post failed";
    }
    std::vector<JamMessage> base = read_jam_base(base_);
    ASSERT_EQ(base.size(), (size_t)kProcesses * kPosts);
    std::set<std::string> distinct;
    for (size_t k = 0; k < base.size(); k++) {
        EXPECT_EQ(base[k].number, k + 1);
        EXPECT_EQ(base[k].text, "\rthe notice\rlast\r");   // the text file in JAM's line ends
        distinct.insert(base[k].sub(4));
    }
    EXPECT_EQ(distinct.size(), base.size()) << "message identifiers repeat";
    std::string h = read_file(base_ + ".jhr");
    EXPECT_EQ(jam_le32(h, 8), base.size());    // ModCounter
    EXPECT_EQ(jam_le32(h, 12), base.size());   // ActiveMsgs
}

}  // namespace
