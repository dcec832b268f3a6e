// The level change as one transaction, run without the door's screen as a
// sysop's tool would run it: every outcome with what it leaves in the user
// file, the base, the intent record, TEMPMSG.TMP and the log; a failed
// write, flush or sync of the record is no success and keeps the intent
// record, a failed post removes it, and the next change settles it first
// or is refused; a record found at the new level is synced before its
// intent goes; counters that cannot be right are set from the index, with
// one log line; the operator's own record is put back when its write
// fails.
#include "tests/notice/level_board.h"

#include "notice/level_settle.h"

#include <fstream>

namespace {

using LevelTransaction = LevelBoard;

int Waits_Reported;
void count_wait() { Waits_Reported++; }

// Every way another user's change can end but one that posts: nothing
// changes anywhere, no intent record stays, and the log says why.
TEST_F(LevelTransaction, RefusalsAndFailedPostsChangeNothing)
{
    struct Case {
        const char *what;
        void (*prepare)(LevelTransaction &);
        int32_t level;
        Level_Status expected;
        const char *logged;
    } cases[] = {
        {"protected user",
         [](LevelTransaction &t) {
             std::ofstream(t.dir.file("NOEDIT.TXT")) << "Tom\n张伟\n";
             nfp = fopen(t.dir.file("NOEDIT.TXT").c_str(), "r");
         },
         77, LEVEL_PROTECTED, "Level of 张伟 not changed: protected user"},
        {"level 0", [](LevelTransaction &) {}, 0, LEVEL_OUT_OF_RANGE, "Level of 张伟 not changed: 0 out of range 1-255"},
        {"level 256", [](LevelTransaction &) {}, 256, LEVEL_OUT_OF_RANGE, "256 out of range 1-255"},
        {"record gone", [](LevelTransaction &t) { std::filesystem::resize_file(t.dir.file("USERS.BBS"), 1016); },
         77, LEVEL_RECORD_MISSING, "Level of 张伟 not changed: user record missing"},
        {"another user in the record",
         [](LevelTransaction &t) {
             t.users[ZHANG].name = "李娜";
             ASSERT_TRUE(write_users_bbs(t.dir.file("USERS.BBS"), t.users));
         },
         77, LEVEL_RECORD_MISSING, "user record missing"},
        {"base missing", [](LevelTransaction &t) { std::filesystem::remove(t.dir.file("NOTICES.jdx")); }, 77,
         LEVEL_BASE_MISSING, "Level of 张伟 not changed: notice failed, base missing"},
        {"base file a symbolic link",
         [](LevelTransaction &t) {
             std::filesystem::rename(t.dir.file("NOTICES.jdt"), t.dir.file("elsewhere.jdt"));
             std::filesystem::create_symlink(t.dir.file("elsewhere.jdt"), t.dir.file("NOTICES.jdt"));
         },
         77, LEVEL_BASE_MISSING, "notice failed, base missing"},
        {"base damaged",
         [](LevelTransaction &t) { std::ofstream(t.dir.file("NOTICES.jhr"), std::ios::binary) << std::string(1024, 'x'); },
         77, LEVEL_BASE_DAMAGED, "notice failed, base damaged"},
        {"TEMPMSG.TMP a directory",
         [](LevelTransaction &t) {
             std::filesystem::remove(t.dir.file("TEMPMSG.TMP"));
             std::filesystem::create_directory(t.dir.file("TEMPMSG.TMP"));
         },
         77,
         LEVEL_NOTICE_FILE, "notice failed, notice file not written"},
        {"intent record cannot be written",
         [](LevelTransaction &t) { std::filesystem::create_directory(t.dir.file("LEVELINT.1.new")); }, 77,
         LEVEL_INTENT_FILE, "notice failed, intent record not written"},
        {"the header's sync fails", [](LevelTransaction &t) { t.fail_sync(2, false); }, 77, LEVEL_POST_FAILED,
         "notice failed, write failed"},
        {"the counters' sync fails", [](LevelTransaction &t) { t.fail_sync(4, false); }, 77, LEVEL_POST_FAILED,
         "notice failed, write failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::ofstream(dir.file("TEMPMSG.TMP")) << "the last notice";
        c.prepare(*this);
        const std::string users_before = read_file(dir.file("USERS.BBS")), base_before = base_bytes();
        int32_t notice = 0;
        EXPECT_EQ(change(c.level, &notice), c.expected);
        EXPECT_EQ(notice, -1);
        EXPECT_EQ(read_file(dir.file("USERS.BBS")), users_before);
        EXPECT_EQ(base_bytes(), base_before);
        EXPECT_FALSE(intent_there());
        if (std::filesystem::is_regular_file(dir.file("TEMPMSG.TMP"))) {
            EXPECT_EQ(read_file(dir.file("TEMPMSG.TMP")), "the last notice") << "put in place only after a post";
        }
        EXPECT_TRUE(logged(c.logged)) << c.logged;
    }
}

TEST_F(LevelTransaction, LockHeldElsewhereIsWaitedForThenGivenUp)
{
    HeldLock lock(dir.file("NOTICES.jhr"));
    ASSERT_GT(lock.pid, 0);
    Waits_Reported = 0;
    settings.lock_waiting = count_wait;
    const std::string base_before = base_bytes();
    EXPECT_EQ(change(77), LEVEL_LOCK_NOT_HAD);
    EXPECT_EQ(Waits_Reported, 1);
    EXPECT_EQ(base_bytes(), base_before);
    EXPECT_EQ(level_of(ZHANG), 50);
    EXPECT_TRUE(logged("Level of 张伟 not changed: notice failed, lock not had"));
}

// A change that goes through: the notice in the base, the record with
// only its level changed, TEMPMSG.TMP the notice's text, no intent record,
// the audit line; a second change names the first's level as its old one.
TEST_F(LevelTransaction, ChangeOfAnotherUserPostsAndWrites)
{
    const std::string users_before = read_file(dir.file("USERS.BBS"));
    int32_t notice = 0;
    ASSERT_EQ(change(77, &notice), LEVEL_CHANGED);
    EXPECT_EQ(notice, 1);
    std::string after = read_file(dir.file("USERS.BBS"));
    EXPECT_EQ(level_of(ZHANG), 77);
    after[ZHANG * 1016 + 450] = users_before[ZHANG * 1016 + 450];
    EXPECT_EQ(after, users_before) << "only the level byte differs";
    std::vector<JamMessage> base = read_jam_base(dir.file("NOTICES"));
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0].sub(2), "Sysop");
    EXPECT_EQ(base[0].sub(3), "张伟");
    EXPECT_EQ(base[0].text, jam_text_of_notice_file(read_file(dir.file("TEMPMSG.TMP"))));
    EXPECT_NE(base[0].text.find("   50 ==> 77"), std::string::npos);
    EXPECT_FALSE(intent_there());
    EXPECT_EQ(Board_Sync_Fault.counted, 4) << "the base's four syncs";

    ASSERT_EQ(change(60, &notice), LEVEL_CHANGED);
    EXPECT_EQ(notice, 2);
    base = read_jam_base(dir.file("NOTICES"));
    ASSERT_EQ(base.size(), 2u);
    EXPECT_NE(base[1].text.find("   77 ==> 60"), std::string::npos);
    EXPECT_EQ(active_msgs(), 2u);
    std::vector<std::string> entries = log();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Level of 张伟 50 -> 77, notice 1"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Level of 张伟 77 -> 60, notice 2"), entries.end());
}

// The record's write or sync fails after the post: no success, the notice
// stays posted, the intent record stays, and the next start completes the
// change.
TEST_F(LevelTransaction, FailedRecordSyncKeepsTheIntentForTheNextStart)
{
    fail_sync(1, true);
    int32_t notice = 0;
    EXPECT_EQ(change(77, &notice), LEVEL_WRITE_BACK_FAILED);
    EXPECT_EQ(notice, 1);
    EXPECT_EQ(read_jam_base(dir.file("NOTICES")).size(), 1u);
    EXPECT_TRUE(intent_there());
    EXPECT_TRUE(logged("Level of 张伟 not changed: write-back failed, notice 1 posted"));

    // Whatever of the write reached the disk, the next start settles it.
    for (uint16_t on_disk : {50, 77}) {
        SCOPED_TRACE(on_disk);
        set_level(ZHANG, on_disk);
        Settle_Report report;
        EXPECT_EQ(Settle_Intent(1, settings, false, &report),
                  on_disk == 50 ? SETTLE_APPLIED : SETTLE_ALREADY_DONE);
    }
    // A record found at the new level may not be on the disk: it is synced
    // before the intent record goes, and stays when that sync fails too.
    fail_sync(1, true);
    Settle_Report report;
    EXPECT_EQ(Settle_Intent(1, settings, true, &report), SETTLE_LEFT);
    EXPECT_EQ(report.why, LEFT_WRITE_FAILED);
    EXPECT_TRUE(intent_there());
    Board_Sync_Fault = SyncFault{0, 0, false, true};   // counts the user file's syncs
    EXPECT_EQ(Settle_Intent(1, settings, true, &report), SETTLE_ALREADY_DONE);
    EXPECT_EQ(Board_Sync_Fault.counted, 1) << "the record synced";
    EXPECT_EQ(level_of(ZHANG), 77);
    EXPECT_FALSE(intent_there());
    EXPECT_TRUE(logged("notice in the base, record already at the new level and synced"));
}

// The first change of a call posts its notice but cannot write its record;
// the next change on the node settles that one first, as a start would,
// and never writes its own intent record over it.  When the settling fails
// again the next change is refused, and the intent record stays as it was.
TEST_F(LevelTransaction, NextChangeSettlesTheOneWhoseRecordFailed)
{
    struct Case {
        const char *what;
        int32_t pos;
        const char *name;
        bool settling_fails;
        Level_Status second;
        uint16_t zhang, tom;   // the levels after both (a write whose sync failed shows)
    } cases[] = {
        {"then another user", 2 * 1016, "Tom", false, LEVEL_CHANGED, 77, 20},
        {"then the same user", ZHANG_POS, "张伟", false, LEVEL_CHANGED, 20, 10},
        {"then the settling's sync fails too", 2 * 1016, "Tom", true, LEVEL_INTENT_LEFT, 77, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        fail_sync(1, true);
        int32_t notice = 0;
        ASSERT_EQ(change(77, &notice), LEVEL_WRITE_BACK_FAILED);
        set_level(ZHANG, 50);   // the failed write left nothing on the disk
        const std::string intent = read_file(dir.file("LEVELINT.1"));
        Board_Sync_Fault = SyncFault();
        if (c.settling_fails) fail_sync(1, true);

        EXPECT_EQ(change(20, &notice, c.name, c.pos), c.second);
        EXPECT_EQ(level_of(ZHANG), c.zhang);
        EXPECT_EQ(level_of(2), c.tom);
        std::vector<JamMessage> base = read_jam_base(dir.file("NOTICES"));
        if (c.second == LEVEL_CHANGED) {
            EXPECT_EQ(notice, 2);
            ASSERT_EQ(base.size(), 2u);
            EXPECT_NE(base[0].text.find("   50 ==> 77"), std::string::npos);
            EXPECT_NE(base[1].text.find(c.pos == ZHANG_POS ? "   77 ==> 20" : "   10 ==> 20"), std::string::npos);
            EXPECT_FALSE(intent_there());
            EXPECT_TRUE(logged("Level change of 张伟 50 -> 77, notice 1 (6:700/100 "));
            EXPECT_TRUE(logged("left unsettled by an earlier change: notice in the base, new level written"));
        } else {
            EXPECT_EQ(notice, -1);
            EXPECT_EQ(base.size(), 1u);
            EXPECT_EQ(read_file(dir.file("LEVELINT.1")), intent) << "never written over";
            EXPECT_TRUE(logged("Level of Tom not changed: an earlier change on this node is not settled (see its line)"));
        }
    }
}

// Counters another program left that cannot be right are set from the
// index by the next post, and the log says so once.
TEST_F(LevelTransaction, CountersThatCannotBeRightAreSetAndLoggedOnce)
{
    ASSERT_EQ(change(60), LEVEL_CHANGED);
    std::string jhr = read_file(dir.file("NOTICES.jhr"));
    const uint32_t garbage = 3757860045u;
    for (int i = 0; i < 4; i++) jhr[12 + i] = (char)(garbage >> (8 * i));
    std::ofstream(dir.file("NOTICES.jhr"), std::ios::binary) << jhr;
    ASSERT_EQ(change(70), LEVEL_CHANGED);
    ASSERT_EQ(change(80), LEVEL_CHANGED);
    EXPECT_EQ(active_msgs(), 3u);
    int lines = 0;
    for (const std::string &e : log())
        if (e.rfind("Base header of ", 0) == 0) {
            lines++;
            EXPECT_EQ(e, "Base header of " + std::string(settings.jam_base) + " set from its index with notice 2: ActiveMsgs "
                         "3757860045 -> 2, ModCounter 1 -> 2 (more active messages than its 1 index records)");
        }
    EXPECT_EQ(lines, 1);
}

// The operator's own record: no notice, no lock, no intent record; a
// failed sync is no success and the old level is written back.
TEST_F(LevelTransaction, OwnRecordChangesWithoutNotice)
{
    const std::string base_before = base_bytes();
    int32_t notice = 0;
    const Level_Request own = {0, "Sysop", "Sysop", 99, ""};
    ASSERT_EQ(Change_Level(own, settings, &notice), LEVEL_CHANGED);
    EXPECT_EQ(notice, -1);
    EXPECT_EQ(level_of(0), 99);
    EXPECT_EQ(base_bytes(), base_before);
    EXPECT_FALSE(std::filesystem::exists(dir.file("TEMPMSG.TMP")));

    fail_sync(1, true);
    const Level_Request again = {0, "Sysop", "Sysop", 12, ""};
    EXPECT_EQ(Change_Level(again, settings, &notice), LEVEL_WRITE_BACK_FAILED);
    EXPECT_EQ(level_of(0), 99) << "the old level put back";
    EXPECT_FALSE(intent_there());
    std::vector<std::string> entries = log();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Own level of Sysop 255 -> 99"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Own level of Sysop not changed: write-back failed"),
              entries.end());
}

// A removal of the intent record that fails is logged, and the change
// stands.
TEST_F(LevelTransaction, IntentThatCannotBeRemovedIsLogged)
{
    // The intent record is renamed away while the post runs (at its first
    // sync), as a user who can write the door's directory could do.
    struct Guard {
        static int sync(int fd)
        {
            if (++Board_Sync_Fault.counted == 1) rename("LEVELINT.1", "LEVELINT.away");
            return fdatasync(fd);
        }
    };
    Jam_Sync = Guard::sync;
    ASSERT_EQ(change(77), LEVEL_CHANGED);
    EXPECT_EQ(level_of(ZHANG), 77);
    EXPECT_TRUE(logged("LEVELINT.1 not removed: No such file or directory"));
}

}  // namespace
