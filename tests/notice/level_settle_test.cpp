// The settling of an intent record that a killed change left, without
// strace: the change ends at each of its syncs in a child process, as a
// kill would end it there, or the test writes the base and the intent
// record itself; then the settling runs as the next start would.  Every
// outcome: applied, already done, superseded by a later notice, dropped,
// cut back, counters repaired, and each way of being left, with what it
// leaves in the user file, the base, the intent record and the log; the
// same judged without a byte written; its notice known by its lasting
// bytes (a reader's marks kept, another MSGID or text not its own), its
// bytes cut only when nothing follows or leads to them; and older doors'
// records.
#include "tests/notice/level_board.h"

#include "notice/level_intent.h"
#include "notice/level_settle.h"
#include "tests/notice/jam_base_builder.h"

#include <fstream>
#include <memory>
#include <utime.h>

namespace {

class LevelSettle : public LevelBoard {
public:
    Settle_Outcome settle(Settle_Report *report = nullptr, bool apply = true)
    {
        Settle_Report r;
        Settle_Outcome outcome = Settle_Intent(1, settings, apply, &r);
        if (report) *report = r;
        return outcome;
    }
    // Changes the intent record that the killed change left.
    void edit_intent(void (*edit)(LevelIntent &))
    {
        LevelIntent in;
        ASSERT_EQ(Level_Intent_Read("LEVELINT.1", &in), INTENT_READ);
        edit(in);
        ASSERT_EQ(unlink("LEVELINT.1"), 0);   // a record is never written over
        ASSERT_EQ(Level_Intent_Write(1, in), INTENT_WRITTEN);
    }
    // The base's index as other programs wrote it: these header positions,
    // no record with a UserCrc.
    void write_index(std::initializer_list<uint32_t> positions)
    {
        std::string jdx;
        for (uint32_t pos : positions) {
            const uint32_t crc = pos == 0xffffffffu ? pos : 0;
            for (uint32_t v : {crc, pos})
                for (int i = 0; i < 4; i++) jdx += (char)(v >> (8 * i));
        }
        std::ofstream(dir.file("NOTICES.jdx"), std::ios::binary) << jdx;
    }
    // The intent record as an older door wrote it: no digests line.
    void strip_digests()
    {
        std::string text = read_file("LEVELINT.1");
        text = text.substr(0, text.find("digests "));
        std::filesystem::remove("LEVELINT.1");
        std::ofstream("LEVELINT.1") << text;
    }
    // The change of 张伟 from 50 to 77 killed once its notice is whole in
    // the base, before the record is written.
    void killed_after_the_post()
    {
        change_killed_at(1, true);
        set_level(ZHANG, 50);   // the record's write lost with the process
    }
};

// A kill at each sync of the change, then the next start: the base and
// the user file agree, the base's counters agree with its index, a post
// that never reached the index is cut from the files, and the intent
// record is gone.
TEST_F(LevelSettle, KillAtEachSyncIsSettledAtTheNextStart)
{
    struct Case {
        const char *what;
        int sync;
        bool user_file;
        Settle_Outcome outcome;
        bool counters_repaired;
        const char *cut;   // the files whose ends are cut, as the log names them
    } cases[] = {
        {"text written", 1, false, SETTLE_CUT_BACK, false, ".jdt"},
        {"header written", 2, false, SETTLE_CUT_BACK, false, ".jhr and .jdt"},
        {"index record written", 3, false, SETTLE_APPLIED, true, ""},
        {"counters written", 4, false, SETTLE_APPLIED, false, ""},
        {"record written", 1, true, SETTLE_ALREADY_DONE, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const size_t jhr = size_of(".jhr"), jdt = size_of(".jdt");
        change_killed_at(c.sync, c.user_file);
        ASSERT_TRUE(intent_there());
        Settle_Report report;
        EXPECT_EQ(settle(&report), c.outcome);
        EXPECT_EQ(report.counters_repaired, c.counters_repaired);
        EXPECT_TRUE(report.removed);
        EXPECT_FALSE(intent_there());
        const bool posted = c.outcome != SETTLE_CUT_BACK;
        EXPECT_EQ(level_of(ZHANG), posted ? 77 : 50);
        std::vector<JamMessage> base = read_jam_base(dir.file("NOTICES"));
        ASSERT_EQ(base.size(), posted ? 1u : 0u);
        EXPECT_EQ(active_msgs(), base.size()) << "ActiveMsgs counts the index's messages";
        if (!posted) {
            EXPECT_EQ(size_of(".jhr"), jhr);
            EXPECT_EQ(size_of(".jdt"), jdt);
            EXPECT_FALSE(std::filesystem::exists(dir.file("TEMPMSG.TMP"))) << "no notice was posted";
            EXPECT_TRUE(logged(std::string("left by an earlier run: notice not in the base, change not made; "
                                           "what its post wrote cut from the end of ") + c.cut + "; dropped"));
        }
        if (c.counters_repaired) {
            EXPECT_TRUE(logged("the base's ActiveMsgs 0 set to 1, as its index holds"));
        }
    }
}

// Judged only, as a sysop's check would: the outcome it would have, and
// not a byte changed.
TEST_F(LevelSettle, JudgingWritesNothing)
{
    for (int sync : {2, 3}) {
        SCOPED_TRACE(sync);
        TearDown();
        SetUp();
        change_killed_at(sync, false);
        const std::string users_before = read_file(dir.file("USERS.BBS")), base_before = base_bytes(),
                          intent = read_file(dir.file("LEVELINT.1"));
        Settle_Report report;
        EXPECT_EQ(settle(&report, false), sync == 2 ? SETTLE_CUT_BACK : SETTLE_APPLIED);
        EXPECT_EQ(report.counters_repaired, sync == 3);
        EXPECT_EQ(read_file(dir.file("USERS.BBS")), users_before);
        EXPECT_EQ(base_bytes(), base_before);
        EXPECT_EQ(read_file(dir.file("LEVELINT.1")), intent);
        EXPECT_FALSE(logged("left by an earlier run"));
    }
}

// Node 1 is killed after its post (50 -> 77); node 2 then changes the
// user twice (50 -> 60 -> 50).  Node 1's intent is not applied over the
// later changes: it is superseded.  A later message of another program,
// or a later notice to another user, supersedes nothing.
TEST_F(LevelSettle, LaterNoticeToTheUserSupersedes)
{
    struct Case {
        const char *what;
        void (*later)(LevelSettle &);
        Settle_Outcome outcome;
        uint16_t level;
    } cases[] = {
        {"node 2 changes the user twice",
         [](LevelSettle &t) {
             t.settings.node = 2;
             ASSERT_EQ(t.change(60), LEVEL_CHANGED);
             ASSERT_EQ(t.change(50), LEVEL_CHANGED);
             t.settings.node = 1;
         },
         SETTLE_SUPERSEDED, 50},
        {"another program writes to the user",
         [](LevelSettle &t) {
             RawMessage m;
             m.to = "张伟";
             m.from = "Sysop";
             m.text = "hello\r";
             append_raw_message(t.dir.file("NOTICES"), m);
         },
         SETTLE_APPLIED, 77},
        {"node 2 changes another user",
         [](LevelSettle &t) {
             t.settings.node = 2;
             ASSERT_EQ(t.change(20, nullptr, "Tom", 2 * 1016), LEVEL_CHANGED);
             t.settings.node = 1;
         },
         SETTLE_APPLIED, 77},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        killed_after_the_post();
        c.later(*this);
        Settle_Report report;
        EXPECT_EQ(settle(&report), c.outcome);
        EXPECT_EQ(level_of(ZHANG), c.level);
        EXPECT_FALSE(intent_there());
        if (c.outcome == SETTLE_SUPERSEDED) {
            EXPECT_EQ(report.later_notice, 3);
            EXPECT_TRUE(logged("Level change of 张伟 50 -> 77, notice 1 (6:700/100 "));
            EXPECT_TRUE(logged("a later notice to the user in the base (notice 3): superseded; dropped"));
        }
    }
}

// Whatever the settling cannot trust or cannot do is logged and left: the
// user file and the base as they were, the intent record where it was.
TEST_F(LevelSettle, LeftForTheSysop)
{
    struct Case {
        const char *what;
        void (*prepare)(LevelSettle &);
        Settle_Left why;
        const char *logged;
    } cases[] = {
        {"not in the record's form",
         [](LevelSettle &t) {
             std::filesystem::remove(t.dir.file("LEVELINT.1"));
             std::ofstream(t.dir.file("LEVELINT.1")) << "zevozivu level change intent\nrecord 1\n";
         },
         LEFT_FOREIGN, "LEVELINT.1 is no intent record of this door: left as it is"},
        {"a symbolic link",
         [](LevelSettle &t) {
             std::filesystem::remove(t.dir.file("LEVELINT.1"));
             std::filesystem::create_symlink(t.dir.file("USERS.BBS"), t.dir.file("LEVELINT.1"));
         },
         LEFT_FOREIGN, "LEVELINT.1 is no intent record of this door: left as it is"},
        {"another name linked to it",
         [](LevelSettle &) { ASSERT_EQ(link("LEVELINT.1", "LEVELINT.spare"), 0); }, LEFT_LINKED,
         "the intent record has another name linked to it; left"},
        {"another base configured",
         [](LevelSettle &t) {
             ASSERT_TRUE(write_empty_jam_base(t.dir.file("OTHER")));
             snprintf(t.settings.jam_base, sizeof t.settings.jam_base, "%s", t.dir.file("OTHER").c_str());
         },
         LEFT_OTHER_FILES, "the base or the user file is not the one it names; left"},
        {"the base's lock held elsewhere", [](LevelSettle &) {}, LEFT_BASE_UNUSABLE,
         "the base cannot be read or locked; left"},
        {"the base's header damaged",
         [](LevelSettle &t) {
             std::fstream f(t.dir.file("NOTICES.jhr"), std::ios::in | std::ios::out | std::ios::binary);
             f.write("XYZ", 3);
         },
         LEFT_BASE_DAMAGED, "the base's index cannot be read; left"},
        {"its MSGID on a notice to another user",
         [](LevelSettle &t) { t.edit_intent([](LevelIntent &in) { snprintf(in.name, sizeof in.name, "Tom"); }); },
         LEFT_NOT_ITS_NOTICE, "the message with its MSGID is to another user; left"},
        {"an older door's record, written two minutes before its notice",
         [](LevelSettle &t) {
             t.strip_digests();
             const time_t old = time(nullptr) - 120;
             struct utimbuf times = {old, old};
             ASSERT_EQ(utime("LEVELINT.1", &times), 0);
         },
         LEFT_TOO_OLD, "the intent record is older than its notice by more than a minute; left"},
        {"the record at another level since", [](LevelSettle &t) { t.set_level(ZHANG, 60); }, LEFT_RECORD_CHANGED,
         "notice in the base but the record no longer holds that user at the old level; left"},
        {"another user in the record",
         [](LevelSettle &t) {
             t.users[ZHANG].name = "李娜";
             ASSERT_TRUE(write_users_bbs(t.dir.file("USERS.BBS"), t.users));
         },
         LEFT_RECORD_CHANGED, "the record no longer holds that user at the old level; left"},
        {"the record's sync fails", [](LevelSettle &t) { t.fail_sync(1, true); }, LEFT_WRITE_FAILED,
         "notice in the base but the record or the base cannot be written; left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        killed_after_the_post();
        c.prepare(*this);
        std::unique_ptr<HeldLock> lock;
        if (c.why == LEFT_BASE_UNUSABLE) lock = std::make_unique<HeldLock>(dir.file("NOTICES.jhr"));
        const std::string base_before = base_bytes(), intent = read_file(dir.file("LEVELINT.1"));
        const uint16_t level = level_of(ZHANG);
        Settle_Report report;
        EXPECT_EQ(settle(&report), SETTLE_LEFT);
        EXPECT_EQ(report.why, c.why);
        EXPECT_FALSE(report.removed);
        if (c.why != LEFT_WRITE_FAILED) {
            EXPECT_EQ(level_of(ZHANG), level);
        }
        EXPECT_EQ(base_bytes(), base_before);
        EXPECT_EQ(read_file(dir.file("LEVELINT.1")), intent);
        EXPECT_TRUE(logged(c.logged)) << c.logged;
    }
}

// A record whose write failed at the settling stays, and the start after
// completes the change.
TEST_F(LevelSettle, LeftAfterAFailedWriteIsAppliedNextTime)
{
    killed_after_the_post();
    fail_sync(1, true);
    EXPECT_EQ(settle(), SETTLE_LEFT);
    EXPECT_TRUE(intent_there());
    Board_Sync_Fault = SyncFault();
    set_level(ZHANG, 50);
    EXPECT_EQ(settle(), SETTLE_APPLIED);
    EXPECT_EQ(level_of(ZHANG), 77);
    EXPECT_FALSE(intent_there());
    EXPECT_TRUE(logged("Level change of 张伟 50 -> 77, notice 1 (6:700/100 "));
    EXPECT_TRUE(logged("notice in the base, new level written"));
}

// The notice is the change's own by its lasting bytes at the planned
// places: what a reader changes in place (read, received, deleted, a reply
// linked) keeps it so.  Any byte of its MSGID or text otherwise makes it
// another post's, which the index still leads to and which is never cut;
// bytes of its own that nothing leads to any more are cut.
TEST_F(LevelSettle, OwnNoticeIsKnownByItsLastingBytes)
{
    struct Case {
        const char *what;
        const char *file;   // the base file patched
        size_t at;          // where (1024: the notice's header)
        uint32_t value;
        Settle_Outcome outcome;
        uint32_t active;    // ActiveMsgs after
    } cases[] = {
        {"a reader marked it read", ".jhr", 1024 + 12, 3, SETTLE_APPLIED, 1},
        {"its receiver read it", ".jhr", 1024 + 40, 0x6b29bad4, SETTLE_APPLIED, 1},
        {"deleted", ".jhr", 1024 + 52, 0x11 | JAM_ATTRIB_DELETED, SETTLE_APPLIED, 0},
        {"a reply linked", ".jhr", 1024 + 28, 2, SETTLE_APPLIED, 1},
        {"its MSGID's serial another", ".jhr", 0, 0, SETTLE_DROPPED, 1},
        {"its text another", ".jdt", 100, 0x20202020, SETTLE_DROPPED, 1},
        {"its index record leads nowhere", ".jdx", 4, 4096, SETTLE_CUT_BACK, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        killed_after_the_post();
        const std::string path = dir.file(std::string("NOTICES") + c.file);
        std::string bytes = read_file(path);
        size_t at = c.at;
        uint32_t value = c.value;
        if (at == 0) {   // the serial's first digit
            at = bytes.find("6:700/100 ", 1100) + 10;
            value = (uint32_t)(uint8_t)(bytes[at] == 'f' ? 'e' : 'f') | (uint32_t)(uint8_t)bytes[at + 1] << 8 |
                    (uint32_t)(uint8_t)bytes[at + 2] << 16 | (uint32_t)(uint8_t)bytes[at + 3] << 24;
        }
        for (int i = 0; i < 4; i++) bytes[at + i] = (char)(value >> (8 * i));
        std::ofstream(path, std::ios::binary) << bytes;
        const std::string jdx = read_file(dir.file("NOTICES.jdx"));
        const size_t jhr_size = size_of(".jhr"), jdt_size = size_of(".jdt");
        EXPECT_EQ(settle(), c.outcome);
        EXPECT_EQ(level_of(ZHANG), c.outcome == SETTLE_APPLIED ? 77 : 50);
        EXPECT_EQ(active_msgs(), c.active);
        EXPECT_EQ(read_file(dir.file("NOTICES.jdx")), jdx);
        const bool cut = c.outcome == SETTLE_CUT_BACK;
        EXPECT_EQ(size_of(".jhr"), cut ? 1024u : jhr_size);
        EXPECT_EQ(size_of(".jdt"), cut ? 0u : jdt_size);
        EXPECT_FALSE(intent_there());
    }
}

// An intent record an older door wrote (no digests, or neither digests nor
// lengths) is still read and settled: its notice found by its MSGID where
// its post planned the text, and a post not made never cut, as its bytes
// cannot be told from another node's.
TEST_F(LevelSettle, OlderDoorsRecordsAreStillSettled)
{
    struct Case {
        const char *what;
        const char *cut_from;   // the record's lines from this one on are taken away
        bool posted;
        Settle_Outcome outcome;
    } cases[] = {
        {"lengths, posted", "digests ", true, SETTLE_APPLIED},
        {"lengths, not posted", "digests ", false, SETTLE_DROPPED},
        {"neither, posted", "before ", true, SETTLE_APPLIED},
        {"neither, not posted", "before ", false, SETTLE_DROPPED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.posted) killed_after_the_post();
        else change_killed_at(2, false);
        std::string text = read_file("LEVELINT.1");
        text = text.substr(0, text.find(c.cut_from));
        std::filesystem::remove("LEVELINT.1");
        std::ofstream("LEVELINT.1") << text;
        const std::string base_before = base_bytes();
        EXPECT_EQ(settle(), c.outcome);
        EXPECT_EQ(level_of(ZHANG), c.posted ? 77 : 50);
        EXPECT_FALSE(intent_there());
        if (!c.posted) {
            EXPECT_EQ(base_bytes(), base_before) << "nothing cut";
        }
    }
}

// A post cut off before the index is cut from the files only while they
// end where its bytes end and nothing leads to them: after another post,
// with an index record written since that leads into its header, or with
// an intent record of an older door that gives no lengths, they stay as
// they are.  An index record that a tool wrote since for its header makes
// it posted.
TEST_F(LevelSettle, CutBackOnlyWhenNothingFollows)
{
    struct Case {
        const char *what;
        void (*after)(LevelSettle &);
        Settle_Outcome outcome;
        const char *receiver;   // of the one message in the base; nullptr: none; "": not a whole one
        const char *logged;
    } cases[] = {
        {"another node posted since",
         [](LevelSettle &t) {
             t.settings.node = 2;
             ASSERT_EQ(t.change(20, nullptr, "Tom", 2 * 1016), LEVEL_CHANGED);
             t.settings.node = 1;
         },
         SETTLE_DROPPED, "Tom",
         "notice not in the base, change not made; what its post wrote in .jhr and .jdt stays, another post "
         "follows it; dropped"},
        {"an index record written since leads into its header",
         [](LevelSettle &t) { t.write_index({0xffffffffu, 1024 + 12}); }, SETTLE_DROPPED, "",
         "notice not in the base, change not made; what its post wrote in .jhr and .jdt stays, an index "
         "record leads to it; dropped"},
        {"an index record written since leads to its header",
         [](LevelSettle &t) { t.write_index({0xffffffffu, 1024}); }, SETTLE_APPLIED, "张伟",
         "notice in the base, new level written"},
        {"an intent record without lengths",
         [](LevelSettle &) {
             std::string text = read_file("LEVELINT.1");
             text = text.substr(0, text.find("before "));
             std::filesystem::remove("LEVELINT.1");
             std::ofstream("LEVELINT.1") << text;
         },
         SETTLE_DROPPED, nullptr, "notice not in the base, change not made; dropped"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        change_killed_at(2, false);
        c.after(*this);
        const size_t jhr = size_of(".jhr"), jdt = size_of(".jdt");
        const std::string jdx = read_file(dir.file("NOTICES.jdx"));
        EXPECT_EQ(settle(), c.outcome);
        EXPECT_EQ(size_of(".jhr"), jhr);
        EXPECT_EQ(size_of(".jdt"), jdt);
        EXPECT_EQ(read_file(dir.file("NOTICES.jdx")), jdx);
        EXPECT_FALSE(intent_there());
        EXPECT_EQ(level_of(ZHANG), c.outcome == SETTLE_APPLIED ? 77 : 50);
        std::vector<JamMessage> base = read_jam_base(dir.file("NOTICES"));
        ASSERT_EQ(base.size(), c.receiver ? 1u : 0u);
        if (c.receiver && c.receiver[0]) {
            EXPECT_EQ(base[0].sub(3), c.receiver);
        }
        EXPECT_TRUE(logged(c.logged)) << c.logged;
    }
}

}  // namespace
