// The level history reader on small bases: the door's own notices found by
// the recipient's name (exactly, though the index checksum folds case),
// newest first and page by page; the notice form read with either line end
// and beside other programs' kludges; damaged, deleted and foreign messages
// passed over; a missing or damaged base reported; and the base only read.
// The walk behind it also finds the notices to anyone and from one
// operator, with their numbers, and stops when asked.
#include "tests/notice/jam_base_builder.h"
#include "notice/jam.h"
#include "notice/level_history.h"
#include "tests/support/board_fixture.h"
#include "tools/board_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t CLOCK_START = 1767225600;   // 2026-01-01 00:00, local
uint32_t Clock_Now = CLOCK_START;
uint32_t test_clock() { return Clock_Now; }

struct Read {
    History_Result result;
    int32_t total;
    std::vector<HistoryEntry> entries;
};

Read read_history(const std::string &base, const std::string &name, int32_t skip = 0,
                  int max = 17)
{
    Read r;
    HistoryEntry entries[64];
    int filled = -1;
    r.result = Read_Level_History(base.c_str(), name.c_str(), skip, entries, max, &filled, &r.total);
    r.entries.assign(entries, entries + filled);
    return r;
}

void put32_at(const std::string &path, long at, uint32_t v)
{
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(at);
    for (int i = 0; i < 4; i++) f.put((char)(v >> (8 * i)));
}

class History : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(write_empty_jam_base(base));
        Clock_Now = CLOCK_START;   // each test's notices from the same minute on, in any order
        Jam_Clock = test_clock;
        Jam_Sync = [](int) { return 0; };
    }
    void TearDown() override
    {
        Jam_Clock = Jam_Local_Clock;
        Jam_Sync = fdatasync;
    }
    // Posts a notice as the door does.
    void post(const char *op, const char *user, uint16_t old_level, uint8_t new_level,
              const char *reason)
    {
        NoticeFacts facts = {op, user, old_level, new_level, reason, "Quorvane BBS", "Test",
                             "6:700/100"};
        std::string text = dir.file("TEXT");
        ASSERT_TRUE(Write_Notice_File(text.c_str(), facts));
        UserMsg msg;
        Fill_Notice_Envelope(&msg, facts, text.c_str());
        ASSERT_GT(WriteJamMsg(base.c_str(), msg), 0);
        Clock_Now += 60;
    }
    RawMessage notice(const std::string &to, const std::string &reason, bool cr_only = false)
    {
        RawMessage m;
        m.to = to;
        m.from = "Sysop";
        m.text = door_notice_text("Sysop", to, 100, 77, reason, cr_only);
        m.date_written = Clock_Now;
        Clock_Now += 60;
        return m;
    }
    TempDir dir;
    std::string base = dir.file("NOTICES");
};

// The door's notices, posted by its writer, for three users whose names
// share one index checksum in two of them.
TEST_F(History, OwnNoticesNewestFirst)
{
    post("Sysop", "张伟", 50, 44, "违反站规");
    post("Sysop", "Tom", 10, 20, "");
    post("Li", "张伟", 44, 60, "表现良好");
    post("Sysop", "SYSOP", 20, 30, "other case");
    post("王芳", "张伟", 60, 5, "广告");

    Read r = read_history(base, "张伟");
    ASSERT_EQ(r.result, HISTORY_READ);
    ASSERT_EQ(r.total, 3);
    ASSERT_EQ(r.entries.size(), 3u);
    struct Want {
        const char *old_level, *new_level, *from, *reason;
        uint32_t date;
    } want[] = {{"60", "5", "王芳", "广告", CLOCK_START + 240},
                {"44", "60", "Li", "表现良好", CLOCK_START + 120},
                {"50", "44", "Sysop", "违反站规", CLOCK_START}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(r.entries[i].OldLevel, want[i].old_level);
        EXPECT_STREQ(r.entries[i].NewLevel, want[i].new_level);
        EXPECT_STREQ(r.entries[i].FromWho, want[i].from);
        EXPECT_STREQ(r.entries[i].Reason, want[i].reason);
        EXPECT_EQ(r.entries[i].DateWrite, want[i].date);
    }

    Read tom = read_history(base, "Tom");
    ASSERT_EQ(tom.entries.size(), 1u);
    EXPECT_STREQ(tom.entries[0].Reason, "") << "an empty reason is all padding";
    EXPECT_STREQ(tom.entries[0].NewLevel, "20");

    // "SYSOP" and "Sysop" share a checksum; the recipient decides.
    EXPECT_EQ(read_history(base, "Sysop").total, 0);
    EXPECT_EQ(read_history(base, "SYSOP").total, 1);
    Read none = read_history(base, "李娜");
    EXPECT_EQ(none.result, HISTORY_READ);
    EXPECT_EQ(none.total, 0);
    EXPECT_TRUE(none.entries.empty());
}

// The walk over the whole base: every notice to anyone, or one operator's,
// or one user's from one operator, newest first, with recipient and number
// (counted from the base's BaseMsgNum); other messages passed over; and the
// walk stops where the visitor says.
TEST_F(History, WalkToAnyoneFromAnyOperator)
{
    put32_at(base + ".jhr", 20, 100);   // BaseMsgNum: the base was packed once
    post("Sysop", "张伟", 50, 44, "one");
    post("Li", "Tom", 10, 20, "two");
    RawMessage plain = notice("Tom", "");
    plain.text = "Hello\r";
    append_raw_message(base, plain);
    post("Li", "张伟", 44, 60, "four");
    post("Sysop", "王芳", 60, 5, "five");

    struct Seen {
        std::string to, from, reason;
        int64_t number;
    };
    auto walk = [&](const char *user, const char *op, int stop_after) {
        struct Context {
            std::vector<Seen> seen;
            int stop_after;
        } context{{}, stop_after};
        History_Visitor visit = [](const HistoryEntry &e, void *c) {
            Context &ctx = *(Context *)c;
            ctx.seen.push_back({e.ToWho, e.FromWho, e.Reason, e.Number});
            return (int)ctx.seen.size() < ctx.stop_after ? 1 : 0;
        };
        EXPECT_EQ(Walk_Level_History(base.c_str(), HistoryQuery{user, op}, visit, &context),
                  HISTORY_READ);
        std::string out;
        for (const Seen &e : context.seen)
            out += e.to + "<" + e.from + ":" + e.reason + "#" + std::to_string(e.number) + " ";
        return out;
    };
    struct Case {
        const char *user, *op;
        int stop_after;
        std::string want;
    } cases[] = {
        {nullptr, nullptr, 99, "王芳<Sysop:five#104 张伟<Li:four#103 Tom<Li:two#101 张伟<Sysop:one#100 "},
        {nullptr, "Li", 99, "张伟<Li:four#103 Tom<Li:two#101 "},
        {"张伟", "Sysop", 99, "张伟<Sysop:one#100 "},
        {"张伟", nullptr, 99, "张伟<Li:four#103 张伟<Sysop:one#100 "},
        {nullptr, "sysop", 99, ""},   // the sender exactly, as the recipient
        {nullptr, nullptr, 2, "王芳<Sysop:five#104 张伟<Li:four#103 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user ? c.user : "-") + "/" + (c.op ? c.op : "-"));
        EXPECT_EQ(walk(c.user, c.op, c.stop_after), c.want);
    }
}

// The notice form with every line end a JAM text may have, and beside the
// kludge subfields other programs (and a later writer) put before the names.
TEST_F(History, LineEndsAndKludges)
{
    struct Case {
        const char *what;
        bool cr_only;
        bool lf_only;
        std::vector<std::pair<uint32_t, std::string>> before;
    } cases[] = {
        {"CR LF", false, false, {}},
        {"CR alone", true, false, {}},
        {"LF alone", false, true, {}},
        {"CHRS kludge first", true, false, {{2000, "CHRS: GB2312 2"}, {2004, "+0800"}}},
        {"a foreign MSGID first", false, false, {{4, "1:2/3 12345678"}, {7, "Other 1.0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_empty_jam_base(base));
        RawMessage m = notice("张伟", "理由 with spaces", c.cr_only);
        if (c.lf_only) {
            std::string out;
            for (char ch : m.text)
                if (ch != '\r') out += ch;
            m.text = out;
        }
        m.before = c.before;
        append_raw_message(base, m);
        Read r = read_history(base, "张伟");
        ASSERT_EQ(r.entries.size(), 1u);
        EXPECT_STREQ(r.entries[0].OldLevel, "100");
        EXPECT_STREQ(r.entries[0].NewLevel, "77");
        EXPECT_STREQ(r.entries[0].Reason, "理由 with spaces");
        EXPECT_STREQ(r.entries[0].FromWho, "Sysop");
    }
}

// One good notice, then a message that cannot be read or is not the door's
// notice to this user: only the good one is listed, and nothing fails.
TEST_F(History, UnreadableMessagesPassedOver)
{
    // Offsets in a header: SubFieldLen 8, Attrib 52, Offset 60, TxtLen 64.
    struct Case {
        const char *what;
        void (*make)(RawMessage &);
        void (*damage)(const std::string &base, uint32_t hdr, uint32_t index_at);
    } cases[] = {
        {"a plain message", [](RawMessage &m) { m.text = "Hello\rWorld\r"; }, nullptr},
        {"a title without the level line",
         [](RawMessage &m) { m.text = m.text.substr(0, m.text.find("级别变动")); }, nullptr},
        {"levels not numbers",
         [](RawMessage &m) { m.text.replace(m.text.find("  100 ==>"), 5, "  abc"); }, nullptr},
        {"levels too long",
         [](RawMessage &m) { m.text.replace(m.text.find("  100 ==>"), 5, "12345678"); }, nullptr},
        {"no reason line",
         [](RawMessage &m) { m.text.replace(m.text.find("的理由"), 6, "的原因"); }, nullptr},
        {"reason word not the title's",
         [](RawMessage &m) { m.text.replace(m.text.find("降级的理由"), 4, "升级"); }, nullptr},
        {"deleted", [](RawMessage &m) { m.attrib |= 0x80000000u; }, nullptr},
        {"the user's checksum, another recipient", [](RawMessage &m) {
             m.to = "张伟x";
             m.crc_of_to = false;
             m.index_crc = Jam_Name_Crc("张伟", 4);
         }, nullptr},
        {"no sender", nullptr,   // the sender's subfield, first, made another type
         [](const std::string &b, uint32_t hdr, uint32_t) { put32_at(b + ".jhr", hdr + 76, 99); }},
        {"header beyond the file", nullptr,
         [](const std::string &b, uint32_t, uint32_t idx) { put32_at(b + ".jdx", idx + 4, 1u << 30); }},
        {"no-header record with the user's checksum", nullptr,
         [](const std::string &b, uint32_t, uint32_t idx) { put32_at(b + ".jdx", idx + 4, 0xFFFFFFFFu); }},
        {"index inside the base header", nullptr,
         [](const std::string &b, uint32_t, uint32_t idx) { put32_at(b + ".jdx", idx + 4, 0); }},
        {"signature gone", nullptr,
         [](const std::string &b, uint32_t hdr, uint32_t) { put32_at(b + ".jhr", hdr, 0x214D414A); }},
        {"subfields beyond the file", nullptr,
         [](const std::string &b, uint32_t hdr, uint32_t) { put32_at(b + ".jhr", hdr + 8, 0x7FFFFFF0); }},
        {"a subfield running past the others", nullptr,
         [](const std::string &b, uint32_t hdr, uint32_t) { put32_at(b + ".jhr", hdr + 76 + 4, 5000); }},
        {"text beyond the file", nullptr,
         [](const std::string &b, uint32_t hdr, uint32_t) { put32_at(b + ".jhr", hdr + 60, 0x7FFFFFF0); }},
        {"text far too long", nullptr,
         [](const std::string &b, uint32_t hdr, uint32_t) { put32_at(b + ".jhr", hdr + 64, 0xFFFFFFF0); }},
        {"text offset wrapping", nullptr,
         [](const std::string &b, uint32_t hdr, uint32_t) { put32_at(b + ".jhr", hdr + 60, 0xFFFFFF00); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_empty_jam_base(base));
        append_raw_message(base, notice("张伟", "good"));
        RawMessage bad = notice("张伟", "bad");
        if (c.make) c.make(bad);
        uint32_t index_at = (uint32_t)read_file(base + ".jdx").size();
        uint32_t hdr = append_raw_message(base, bad);
        if (c.damage) c.damage(base, hdr, index_at);
        Read r = read_history(base, "张伟");
        EXPECT_EQ(r.result, HISTORY_READ);
        ASSERT_EQ(r.entries.size(), 1u);
        EXPECT_STREQ(r.entries[0].Reason, "good");
        EXPECT_EQ(r.total, 1);
    }
}

// A base the reader cannot use says so; a torn index tail (a record cut
// short) is not one of those.
TEST_F(History, MissingAndDamagedBases)
{
    append_raw_message(base, notice("张伟", "one"));
    struct Case {
        const char *what;
        void (*change)(const std::string &base);
        History_Result want;
    } cases[] = {
        {"no index", [](const std::string &b) { unlink((b + ".jdx").c_str()); }, HISTORY_BASE_MISSING},
        {"no headers", [](const std::string &b) { unlink((b + ".jhr").c_str()); }, HISTORY_BASE_MISSING},
        {"no texts", [](const std::string &b) { unlink((b + ".jdt").c_str()); }, HISTORY_BASE_MISSING},
        {"short base header",
         [](const std::string &b) { std::ofstream(b + ".jhr", std::ios::binary) << "JAM"; },
         HISTORY_BASE_DAMAGED},
        {"not a JAM header",
         [](const std::string &b) { put32_at(b + ".jhr", 0, 0x58585858); }, HISTORY_BASE_DAMAGED},
        {"a FIFO as the index",
         [](const std::string &b) {
             unlink((b + ".jdx").c_str());
             mkfifo((b + ".jdx").c_str(), 0600);
         },
         HISTORY_BASE_DAMAGED},
        {"a directory as the texts",
         [](const std::string &b) {
             unlink((b + ".jdt").c_str());
             mkdir((b + ".jdt").c_str(), 0700);
         },
         HISTORY_BASE_DAMAGED},
        {"a torn index tail", [](const std::string &b) { builder_append(b + ".jdx", "\1\2\3"); },
         HISTORY_READ},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        std::string copy = d.file("NOTICES");
        for (const char *ext : {".jhr", ".jdt", ".jdx"})
            std::filesystem::copy_file(base + ext, copy + ext);
        c.change(copy);
        Read r = read_history(copy, "张伟");
        EXPECT_EQ(r.result, c.want);
        EXPECT_EQ(r.entries.size(), c.want == HISTORY_READ ? 1u : 0u);
    }
    EXPECT_EQ(read_history(dir.file("NONE"), "张伟").result, HISTORY_BASE_MISSING);
}

// Pages of 17 from the newest: contiguous, the last one short, none past it.
TEST_F(History, PagesFromTheNewest)
{
    for (int i = 1; i <= 40; i++) {
        append_raw_message(base, notice("张伟", std::to_string(i)));
        if (i % 3 == 0) append_raw_message(base, notice("Tom", "t"));
    }
    struct Page {
        int32_t skip;
        int first, count;
    } pages[] = {{0, 40, 17}, {17, 23, 17}, {34, 6, 6}, {40, 0, 0}, {1000, 0, 0}};
    for (const Page &p : pages) {
        SCOPED_TRACE(p.skip);
        Read r = read_history(base, "张伟", p.skip, 17);
        EXPECT_EQ(r.total, 40);
        ASSERT_EQ((int)r.entries.size(), p.count);
        for (int i = 0; i < p.count; i++)
            EXPECT_EQ(r.entries[i].Reason, std::to_string(p.first - i)) << i;
    }
}

// Nothing is written and no lock is needed: the history reads a read-only
// base while another program holds the base's lock, and every file stays
// as it was.
TEST_F(History, OnlyReads)
{
    append_raw_message(base, notice("张伟", "one"));
    std::vector<std::string> before;
    for (const char *ext : {".jhr", ".jdt", ".jdx", ".jlr"}) before.push_back(read_file(base + ext));
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t holder = fork();
    if (holder == 0) {
        int fd = open((base + ".jhr").c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;   // as a writer holds it
        lock.l_whence = SEEK_SET;
        lock.l_len = 1;
        char c = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    for (const char *ext : {".jhr", ".jdt", ".jdx", ".jlr"}) chmod((base + ext).c_str(), 0444);
    Read r = read_history(base, "张伟");
    (void)!write(done[1], "x", 1);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(r.result, HISTORY_READ);
    EXPECT_EQ(r.entries.size(), 1u);
    int i = 0;
    for (const char *ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
        EXPECT_EQ(read_file(base + ext), before[i++]) << ext;
        chmod((base + ext).c_str(), 0644);
    }
}

}  // namespace

namespace {

// A scan that a pause can stop: five notices to 张伟, the three oldest
// behind more than two chunks of index records of his checksum that lead
// nowhere, the two newest at the index's end.
class HistoryScan : public History {
protected:
    static constexpr int FILLER_RECORDS = 20000;
    void SetUp() override
    {
        History::SetUp();
        for (const char *reason : {"1", "2", "3"}) append_raw_message(base, notice("张伟", reason));
        std::string filler;
        const std::string name = "张伟";
        for (int i = 0; i < FILLER_RECORDS; i++) {
            builder_put32(filler, Jam_Name_Crc(name.data(), name.size()));
            builder_put32(filler, 0);   // no header there
        }
        builder_append(base + ".jdx", filler);
        for (const char *reason : {"4", "5"}) append_raw_message(base, notice("张伟", reason));
        records = FILLER_RECORDS + 5;
    }
    static Read read_with(History_Pause pause, const std::string &base)
    {
        Read r;
        HistoryEntry entries[17];
        int filled = -1;
        r.result = Read_Level_History(base.c_str(), "张伟", 0, entries, 17, &filled, &r.total, pause);
        r.entries.assign(entries, entries + filled);
        return r;
    }
    int64_t records = 0;
};

std::vector<int64_t> Looked_At;
int64_t Records_Seen;
int64_t Stop_After;   // stop once this many records are looked at

int note_and_go_on(int64_t looked_at, int64_t all)
{
    Looked_At.push_back(looked_at);
    Records_Seen = all;
    return looked_at < Stop_After;
}

TEST_F(HistoryScan, PauseRunsThroughTheScanAndGoingOnChangesNothing)
{
    Looked_At.clear();
    Stop_After = INT64_MAX;
    const Read r = read_with(note_and_go_on, base);
    EXPECT_EQ(r.result, HISTORY_READ);
    EXPECT_EQ(r.total, 5);
    ASSERT_EQ(r.entries.size(), 5u);
    EXPECT_STREQ(r.entries[0].Reason, "5");
    EXPECT_EQ(Records_Seen, records);
    // From the newest end back, at least once a chunk of 8192 records.
    ASSERT_GE(Looked_At.size(), 3u);
    for (size_t i = 1; i < Looked_At.size(); i++) EXPECT_GT(Looked_At[i], Looked_At[i - 1]) << i;
    EXPECT_LE(Looked_At.back(), records);
    int64_t widest_gap = Looked_At[0];
    for (size_t i = 1; i < Looked_At.size(); i++) widest_gap = std::max(widest_gap, Looked_At[i] - Looked_At[i - 1]);
    EXPECT_LE(widest_gap, 8192);
}

TEST_F(HistoryScan, AStoppedScanKeepsWhatItFound)
{
    const struct {
        int64_t stop_after;
        size_t found;   // the newest ones
    } cases[] = {{0, 2}, {records / 2, 2}, {records - 300, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stop_after);
        Looked_At.clear();
        Stop_After = c.stop_after;
        const Read r = read_with(note_and_go_on, base);
        EXPECT_EQ(r.result, HISTORY_STOPPED);
        EXPECT_EQ(r.total, (int32_t)c.found);
        ASSERT_EQ(r.entries.size(), c.found);
        EXPECT_STREQ(r.entries[0].Reason, "5");
        EXPECT_STREQ(r.entries[1].Reason, "4");
    }
}

}  // namespace
