// The JAM writer: where an appended message's index record, header,
// subfields and text land, what the base header's counters become, and that
// a base it cannot use safely (missing files, damage, a held lock, a failed
// write) is left byte for byte as it was.
#include "tests/support/board_fixture.h"
#include "notice/crc32.h"
#include "notice/jam.h"
#include "notice/jam_subfields.h"
#include "tests/support/pty_harness.h"
#include "tools/board_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

namespace {

constexpr uint32_t kClock = 0x6b29bad4;
// The fixture's text file, "\r\nfirst line\r\nlast", as the base holds it.
const std::string kPostedText = "\rfirst line\rlast\r";
uint32_t fixed_clock() { return kClock; }
// The serial's draw that gives the serial 6b29bad4 (jam_subfields.h).
uint32_t fixed_serial() { return kClock - 0x10000000; }


void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

uint32_t le32(const std::string &s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | (uint8_t)s.at(at + i);
    return v;
}

void put_le32(std::string &s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) s.at(at + i) = (char)(v >> (8 * i));
}

struct Subfield {
    uint32_t type;
    std::string data;
    bool operator==(const Subfield &o) const { return type == o.type && data == o.data; }
};

std::ostream &operator<<(std::ostream &os, const Subfield &s)
{
    return os << "{" << s.type << ", \"" << s.data << "\"}";
}

// The subfields behind the header at pos, read by their own lengths.
std::vector<Subfield> subfields_at(const std::string &jhr, size_t pos)
{
    std::vector<Subfield> out;
    size_t at = pos + 76, end = at + le32(jhr, pos + 8);
    while (at + 8 <= end) {
        uint32_t len = le32(jhr, at + 4);
        out.push_back({le32(jhr, at), jhr.substr(at + 8, len)});
        at += 8 + len;
    }
    EXPECT_EQ(at, end) << "subfields overrun SubFieldLen";
    return out;
}

class JamWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        Jam_Clock = fixed_clock;
        Jam_Serial_Source = fixed_serial;
        base_ = dir_.file("notice");
        ASSERT_TRUE(write_empty_jam_base(base_));
        text_ = dir_.file("TEMPMSG.TMP");
        write_file(text_, "\r\nfirst line\r\nlast");
    }
    void TearDown() override
    {
        Jam_Clock = Jam_Local_Clock;
        Jam_Serial_Source = Jam_Random_Serial;
    }

    UserMsg envelope(const char *to = "张伟", const char *address = "6:700/100")
    {
        UserMsg m;
        memset(&m, 0, sizeof m);
        strcpy(m.FromWho, "Sysop");
        strcpy(m.ToWho, to);
        strcpy(m.FromBBS, address);
        strcpy(m.ToBBS, address);
        strcpy(m.Subject, "=== 升级通知单 === ");
        snprintf(m.MsgFileName, sizeof m.MsgFileName, "%s", text_.c_str());
        return m;
    }
    std::string jhr() { return read_file(base_ + ".jhr"); }
    std::string jdx() { return read_file(base_ + ".jdx"); }
    std::string jdt() { return read_file(base_ + ".jdt"); }
    std::vector<std::string> all_files() { return {jhr(), jdx(), jdt(), read_file(text_)}; }

    TempDir dir_;
    std::string base_, text_;
};

TEST_F(JamWriter, FirstMessageOfAnEmptyBase)
{
    std::string before = jhr();
    EXPECT_EQ(WriteJamMsg(base_.c_str(), envelope()), 1);

    std::string h = jhr(), x = jdx();
    ASSERT_EQ(x.size(), 8u);
    EXPECT_EQ(le32(x, 0), Jam_Name_Crc("张伟", strlen("张伟")));
    EXPECT_EQ(le32(x, 4), 1024u);

    // Base header: only ModCounter and ActiveMsgs move, by one each.
    EXPECT_EQ(le32(h, 8), 1u);
    EXPECT_EQ(le32(h, 12), 1u);
    std::string b = h.substr(0, 1024);
    put_le32(b, 8, 0);
    put_le32(b, 12, 0);
    EXPECT_EQ(b, before);

    // The header's fixed fields; every reserved or unused byte is zero.
    EXPECT_EQ(h.substr(1024, 4), std::string("JAM\0", 4));
    EXPECT_EQ(h[1028], 1);
    for (auto [from, to] : {std::pair{6, 7}, {12, 15}, {20, 35}, {40, 47}, {56, 59}, {72, 75}})
        for (int i = from; i <= to; i++) EXPECT_EQ(h[1024 + i], 0) << "header byte " << i;
    EXPECT_EQ(le32(h, 1024 + 16), kClock);   // MsgIDCrc
    EXPECT_EQ(le32(h, 1024 + 36), kClock);   // DateWrite
    EXPECT_EQ(le32(h, 1024 + 48), 1u);       // MsgNum
    EXPECT_EQ(le32(h, 1024 + 52), 17u);      // Attrib: LOCAL | SENT
    EXPECT_EQ(le32(h, 1024 + 60), 0u);       // Offset
    EXPECT_EQ(le32(h, 1024 + 64), 17u);      // TxtLen, in JAM's line ends
    EXPECT_EQ(le32(h, 1024 + 68), 0xFFFFFFFFu);

    std::vector<Subfield> expected = {
        {2, "Sysop"},     {0, "6:700/100"},         {3, "张伟"},
        {1, "6:700/100"}, {6, "=== 升级通知单 === "}, {4, "6:700/100 6b29bad4"},
        {7, "VARNO1.1 "}, {2000, "CHRS: GB2312 2"},
    };
    EXPECT_EQ(subfields_at(h, 1024), expected);
    size_t data = 0;
    for (const Subfield &s : expected) data += 8 + s.data.size();
    EXPECT_EQ(le32(h, 1024 + 8), data);
    EXPECT_EQ(h.size(), 1024 + 76 + data);
    EXPECT_EQ(jdt(), kPostedText);
}

// Counters another JAM program left that cannot be right are set from the
// index at the next post: more active messages than index records (as a
// tosser was seen to leave them), or a ModCounter that cannot be raised
// without wrapping.  Counters that may be right are only raised, as a
// deleted message makes ActiveMsgs smaller than the index.
TEST_F(JamWriter, CountersThatCannotBeRightAreSetFromTheIndex)
{
    struct Case {
        const char *what;
        uint32_t mod_counter, active_msgs;   // in the header before the post
        uint32_t mod_after, active_after;
        bool set;
    } cases[] = {
        {"garbage ActiveMsgs", 3, 3757860045u, 4, 3, true},
        {"ActiveMsgs at its top", 3, UINT32_MAX, 4, 3, true},
        {"ModCounter at its top", UINT32_MAX, 2, 4, 3, true},
        {"one more active than the index", 3, 4, 4, 3, true},
        {"as many as the index, one deleted", 3, 3, 4, 4, false},
        {"fewer, but possible", 7, 1, 8, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        for (int k = 0; k < 3; k++) ASSERT_EQ(WriteJamMsg(base_.c_str(), envelope()), k + 1);
        std::string h = jhr();
        put_le32(h, le32(jdx(), 8 + 4) + 52, 17u | JAM_ATTRIB_DELETED);   // message 2 deleted
        put_le32(h, 8, c.mod_counter);
        put_le32(h, 12, c.active_msgs);
        write_file(base_ + ".jhr", h);

        JamBase base;
        JamPlan plan;
        const int text = open(text_.c_str(), O_RDONLY);
        ASSERT_EQ(Jam_Open(&base, base_.c_str()), JAM_OK);
        ASSERT_EQ(Jam_Lock(&base, 0, nullptr), JAM_OK);
        ASSERT_EQ(Jam_Plan(&base, envelope(), text, &plan), JAM_OK);
        EXPECT_EQ(plan.counters_set, c.set);
        EXPECT_EQ(plan.old_counters[0], c.mod_counter);
        EXPECT_EQ(plan.old_counters[1], c.active_msgs);
        EXPECT_EQ(Jam_Append(&base, plan), JAM_OK);
        Jam_Close(&base);
        close(text);
        h = jhr();
        EXPECT_EQ(le32(h, 8), c.mod_after);
        EXPECT_EQ(le32(h, 12), c.active_after);
    }
}

// Each message lands behind the last one in all three files; the old bytes
// stay as they were, and numbers count from the base's BaseMsgNum.
TEST_F(JamWriter, AppendsBehindExistingMessages)
{
    std::string h = jhr();
    put_le32(h, 20, 100);   // a packed base: index record 0 is message 100
    write_file(base_ + ".jhr", h);

    const char *names[] = {"Tom", "Alexander Montgomery Worthington Jr", "李娜"};
    const char *texts[] = {"one", "", "three\r\nlines"};
    const char *posted[] = {"one\r", "", "three\rlines\r"};
    std::string last_jhr = jhr(), last_jdt = jdt(), last_jdx = jdx();
    for (int k = 0; k < 3; k++) {
        write_file(text_, texts[k]);
        EXPECT_EQ(WriteJamMsg(base_.c_str(), envelope(names[k])), 100 + k);
        std::string nh = jhr(), nd = jdt(), nx = jdx();
        EXPECT_EQ(nh.substr(1024, last_jhr.size() - 1024), last_jhr.substr(1024));
        EXPECT_EQ(nd.substr(0, last_jdt.size()), last_jdt);
        EXPECT_EQ(nx.substr(0, last_jdx.size()), last_jdx);
        ASSERT_EQ(nx.size(), 8u * (k + 1));
        uint32_t pos = le32(nx, 8 * k + 4);
        EXPECT_EQ(pos, last_jhr.size()) << "header not directly behind the last message";
        EXPECT_EQ(le32(nx, 8 * k), Jam_Name_Crc(names[k], strlen(names[k])));
        EXPECT_EQ(le32(nh, pos + 48), 100u + k);
        EXPECT_EQ(le32(nh, pos + 60), last_jdt.size());
        EXPECT_EQ(le32(nh, pos + 64), strlen(posted[k]));
        EXPECT_EQ(subfields_at(nh, pos)[2], (Subfield{3, names[k]}));
        EXPECT_EQ(nd.substr(last_jdt.size()), posted[k]);
        EXPECT_EQ(le32(nh, 8), k + 1u);
        EXPECT_EQ(le32(nh, 12), k + 1u);
        last_jhr = nh, last_jdt = nd, last_jdx = nx;
    }
}

TEST_F(JamWriter, EmptyAddressGivesEmptySubfieldsAndABareSerialInTheIdentifier)
{
    ASSERT_EQ(WriteJamMsg(base_.c_str(), envelope("张伟", "")), 1);
    std::vector<Subfield> s = subfields_at(jhr(), 1024);
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[1], (Subfield{0, ""}));
    EXPECT_EQ(s[3], (Subfield{1, ""}));
    EXPECT_EQ(s[5], (Subfield{4, " 6b29bad4"}));
}

// JAM text ends every line in CR alone, the last line too, whatever line
// ends the text file has; a CR LF pair split across two blocks of the copy
// is still one line end.  The text file is left as it was.
TEST_F(JamWriter, TextLinesEndInCrAlone)
{
    const std::string block(8191, 'x');
    struct Case {
        const char *what;
        std::string text, posted;
    } cases[] = {
        {"CR LF, no last line end", "a\r\nb", "a\rb\r"},
        {"CR LF after the last line", "a\r\nb\r\n", "a\rb\r"},
        {"LF alone", "a\nb\n\nc", "a\rb\r\rc\r"},
        {"CR alone stays", "a\rb\r", "a\rb\r"},
        {"CR CR LF", "a\r\r\nb", "a\r\rb\r"},
        {"LF CR", "a\n\rb", "a\r\rb\r"},
        {"empty text", "", ""},
        {"only a line end", "\r\n", "\r"},
        {"CR LF split across copy blocks", block + "\r\nz", block + "\rz\r"},
        {"text of exactly one block", std::string(8192, 'y'), std::string(8192, 'y') + "\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_empty_jam_base(base_));
        write_file(text_, c.text);
        ASSERT_EQ(WriteJamMsg(base_.c_str(), envelope()), 1);
        EXPECT_EQ(jdt(), c.posted);
        EXPECT_EQ(le32(jhr(), 1024 + 64), c.posted.size());   // TxtLen
        EXPECT_EQ(read_file(text_), c.text);
    }
}

// The index finds a user's mail by this checksum: no final inversion, only
// A-Z lowered.
TEST(JamNameCrc, MatchesTheBaseIndexChecksum)
{
    struct Case {
        const char *name;
        uint32_t crc;
    } cases[] = {
        {"All", 0xC4E78E22}, {"all", 0xC4E78E22}, {"SysOp", 0x754FADB6},
        {"张伟", 0xC64D74AF}, {"", 0xFFFFFFFF},
    };
    for (const Case &c : cases) EXPECT_EQ(Jam_Name_Crc(c.name, strlen(c.name)), c.crc) << c.name;
}

// A base the writer cannot use safely is left alone: no byte of the four
// files changes and the result is -1.
TEST_F(JamWriter, DamagedOrMissingFilesWriteNothing)
{
    // Two messages already, so that the last index record means something.
    ASSERT_EQ(WriteJamMsg(base_.c_str(), envelope()), 1);
    ASSERT_EQ(WriteJamMsg(base_.c_str(), envelope()), 2);
    const std::string good_jhr = jhr(), good_jdx = jdx(), good_jdt = jdt();

    struct Case {
        const char *what;
        std::function<void()> damage;
    } cases[] = {
        {"no header file", [&] { std::filesystem::remove(base_ + ".jhr"); }},
        {"no text file", [&] { std::filesystem::remove(base_ + ".jdt"); }},
        {"no index file", [&] { std::filesystem::remove(base_ + ".jdx"); }},
        {"no notice file", [&] { std::filesystem::remove(text_); }},
        {"base text file not a file", [&] {
             std::filesystem::remove(base_ + ".jdt");
             std::filesystem::create_directory(base_ + ".jdt");
         }},
        {"wrong signature", [&] {
             std::string h = good_jhr;
             h[2] = 'N';
             write_file(base_ + ".jhr", h);
         }},
        {"header file shorter than the base header",
         [&] { write_file(base_ + ".jhr", good_jhr.substr(0, 1000)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(base_ + ".jdt");
        write_file(base_ + ".jhr", good_jhr);
        write_file(base_ + ".jdx", good_jdx);
        write_file(base_ + ".jdt", good_jdt);
        write_file(text_, "notice");
        c.damage();
        std::vector<std::string> before = all_files();
        EXPECT_EQ(WriteJamMsg(base_.c_str(), envelope()), -1);
        EXPECT_EQ(all_files(), before);
    }
}

// The new header always goes at the end of the header file, whatever the
// last index record says: a header that another tool moved to the end, an
// index ending in "no header" records, or a last record that points nowhere
// useful.  Nothing already in the base is overwritten.
TEST_F(JamWriter, NewHeaderGoesAtTheEndOfTheHeaderFile)
{
    ASSERT_EQ(WriteJamMsg(base_.c_str(), envelope("Tom")), 1);
    ASSERT_EQ(WriteJamMsg(base_.c_str(), envelope("李娜")), 2);
    const std::string good_jhr = jhr(), good_jdx = jdx(), good_jdt = jdt();
    const uint32_t first_pos = le32(good_jdx, 4), last_pos = le32(good_jdx, 12);
    const uint32_t first_len = 76 + le32(good_jhr, first_pos + 8);

    struct Case {
        const char *what;
        std::function<void(std::string &h, std::string &x)> change;
        uint32_t records;   // index records before the post
    } cases[] = {
        // A reader rewrote message 1's header (now 2 bytes of subfields
        // longer) at the end and pointed the index at it.
        {"first header moved to the end", [&](std::string &h, std::string &x) {
             std::string moved = h.substr(first_pos, first_len) + "\x02\0\0\0\0\0\0\0";
             put_le32(moved, 8, le32(moved, 8) + 8);
             put_le32(x, 4, (uint32_t)h.size());
             h += moved;
         }, 2},
        {"last index record marks no header", [&](std::string &, std::string &x) {
             x += std::string(8, '\xff');
         }, 3},
        {"only \"no header\" records", [&](std::string &h, std::string &x) {
             x = std::string(16, '\xff');
             h = h.substr(0, 1024);
         }, 2},
        {"last index record beyond the header file",
         [&](std::string &h, std::string &x) { put_le32(x, 12, (uint32_t)h.size() + 500); }, 2},
        {"last index record inside the base header",
         [&](std::string &, std::string &x) { put_le32(x, 12, 16); }, 2},
        {"last header's subfields run past the end",
         [&](std::string &h, std::string &) { put_le32(h, last_pos + 8, 0x7FFFFFF0); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string h = good_jhr, x = good_jdx;
        c.change(h, x);
        write_file(base_ + ".jhr", h);
        write_file(base_ + ".jdx", x);
        write_file(base_ + ".jdt", good_jdt);
        ASSERT_EQ(WriteJamMsg(base_.c_str(), envelope("张伟")), (int32_t)c.records + 1);

        std::string nh = jhr(), nx = jdx();
        // Everything that was there is still there, counters aside.
        EXPECT_EQ(nh.substr(24, h.size() - 24), h.substr(24));
        EXPECT_EQ(nh.substr(0, 8), h.substr(0, 8));
        EXPECT_EQ(nx.substr(0, x.size()), x);
        ASSERT_EQ(nx.size(), x.size() + 8);
        EXPECT_EQ(le32(nx, x.size() + 4), h.size()) << "header not at the end of the file";
        EXPECT_EQ(le32(nh, h.size() + 48), c.records + 1);
        EXPECT_EQ(subfields_at(nh, h.size())[2], (Subfield{3, "张伟"}));
        EXPECT_EQ(nh.size(), h.size() + 76 + le32(nh, h.size() + 8));
        EXPECT_EQ(jdt().substr(good_jdt.size()), kPostedText);
    }
}

// A child process that holds the base's lock until told to let go.
struct LockHolder {
    pid_t pid = -1;
    int release_fd = -1;
    bool start(const std::string &jhr_path)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return false;
        pid = fork();
        if (pid == 0) {
            int fd = open(jhr_path.c_str(), O_RDWR);
            struct flock l = {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            l.l_len = 1;
            char c = fcntl(fd, F_SETLK, &l) == 0 ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1) _exit(1);
            if (read(release[0], &c, 1) < 0) _exit(1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_fd = release[1];
        char c = 0;
        bool ok = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
        return ok;
    }
    void release()
    {
        signal(SIGPIPE, SIG_IGN);   // the holder may have been let go already
        if (release_fd >= 0) {
            if (write(release_fd, "x", 1) != 1) {}
            close(release_fd);
            release_fd = -1;
        }
        if (pid > 0) waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~LockHolder() { release(); }
};

// True when another process can take the base's lock at once.
bool lock_is_free(const std::string &jhr_path)
{
    LockHolder probe;
    bool ok = probe.start(jhr_path);
    probe.release();
    return ok;
}

TEST_F(JamWriter, WaitsForTheLockThenGivesUpWithoutWriting)
{
    LockHolder holder;
    ASSERT_TRUE(holder.start(base_ + ".jhr"));
    std::vector<std::string> before = all_files();
    int32_t number = 0;
    EXPECT_EQ(Jam_Post_Message(base_.c_str(), envelope(), 300, nullptr, &number), JAM_LOCK_NOT_HAD);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(all_files(), before);
    holder.release();

    EXPECT_EQ(WriteJamMsg(base_.c_str(), envelope()), 1);
    EXPECT_TRUE(lock_is_free(base_ + ".jhr")) << "lock kept after a message";
}

TEST_F(JamWriter, TakesTheLockOnceItsHolderLetsGo)
{
    LockHolder holder;
    ASSERT_TRUE(holder.start(base_ + ".jhr"));
    pid_t releaser = fork();
    if (releaser == 0) {
        usleep(300 * 1000);
        if (write(holder.release_fd, "x", 1) != 1) _exit(1);
        _exit(0);
    }
    EXPECT_EQ(WriteJamMsg(base_.c_str(), envelope()), 1);
    waitpid(releaser, nullptr, 0);
}

TEST_F(JamWriter, LockIsReleasedAfterAFailure)
{
    std::filesystem::remove(text_);
    EXPECT_EQ(WriteJamMsg(base_.c_str(), envelope()), -1);
    EXPECT_TRUE(lock_is_free(base_ + ".jhr"));
    write_file(base_ + ".jhr", "JAN");
    write_file(text_, "x");
    EXPECT_EQ(WriteJamMsg(base_.c_str(), envelope()), -1);
    EXPECT_TRUE(lock_is_free(base_ + ".jhr"));
}

// A write that fails half-way (here: the file size limit, as a full disk
// would) is undone: the base is as it was before.
TEST_F(JamWriter, FailedWriteIsUndone)
{
    ASSERT_EQ(WriteJamMsg(base_.c_str(), envelope()), 1);
    write_file(text_, std::string(200000, 'x'));
    std::vector<std::string> before = all_files();
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(WriteJamMsg(base_.c_str(), envelope()) == -1 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a failed write was reported as posted";
    EXPECT_EQ(all_files(), before);
}

}  // namespace
