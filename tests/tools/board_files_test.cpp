// The board files that the demo and the fixtures use must be what the door
// reads on a real board: 1016-byte user records with the fields at their
// RemoteAccess offsets, a JAM base header that JAM readers accept, and a
// door.cfg that names the door's four keywords.
#include "tools/board_files.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>

namespace {

uint32_t le(const std::string &bytes, size_t at, int width)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(UserRecord, FieldsSitAtTheirOffsets)
{
    BoardUser u;
    u.name = "张伟";
    u.credit = -1234567;
    u.msgs_posted = 0xBEEF;
    u.security = 0x1234;
    u.no_calls = 0x01020304;
    u.uploads_k = 700001;
    u.sex = 2;
    std::string rec = user_record(u);
    ASSERT_EQ(rec.size(), 1016u);
    EXPECT_EQ(rec[0], 4);
    EXPECT_EQ(rec.substr(1, 4), "张伟");
    EXPECT_EQ(static_cast<int32_t>(le(rec, 440, 4)), -1234567);
    EXPECT_EQ(le(rec, 448, 2), 0xBEEFu);
    EXPECT_EQ(le(rec, 450, 2), 0x1234u);
    EXPECT_EQ(le(rec, 456, 4), 0x01020304u);
    EXPECT_EQ(le(rec, 468, 4), 700001u);
    EXPECT_EQ(static_cast<uint8_t>(rec[961]), 2);
}

// Bytes the door only carries through must be non-zero and vary, so that a
// rewrite that clears or shifts them cannot go unnoticed.
TEST(UserRecord, CarriedBytesHoldTheFillerPattern)
{
    BoardUser u;
    u.name = "Al";
    std::string rec = user_record(u);
    for (size_t i : {3u, 35u, 383u, 452u, 487u, 886u, 962u, 1015u})
        EXPECT_EQ(static_cast<uint8_t>(rec[i]), record_pattern_byte(i)) << "offset " << i;
    for (size_t i = 0; i < 1016; ++i) {
        ASSERT_NE(record_pattern_byte(i), 0) << i;
        if (i > 0) {
            ASSERT_NE(record_pattern_byte(i), record_pattern_byte(i - 1)) << i;
        }
    }
}

TEST(UserRecord, NameLengthByteAndCut)
{
    struct Case { std::string name; size_t stored; };
    const Case cases[] = {
        {"", 0},
        {"Alexander Montgomery Worthington Jr", 35},
        {"Alexander Montgomery Worthington Junior", 35},
    };
    for (const Case &c : cases) {
        BoardUser u;
        u.name = c.name;
        std::string rec = user_record(u);
        EXPECT_EQ(static_cast<uint8_t>(rec[0]), c.stored) << c.name;
        EXPECT_EQ(rec.substr(1, c.stored), c.name.substr(0, c.stored));
        EXPECT_EQ(static_cast<uint8_t>(rec[36]), 7) << "Location starts behind Name";
    }
}

TEST(UsersFile, RecordsFollowEachOtherWithoutGaps)
{
    TempDir dir;
    std::vector<BoardUser> users = demo_users();
    ASSERT_TRUE(write_users_bbs(dir.file("USERS.BBS"), users));
    std::string file = slurp(dir.file("USERS.BBS"));
    ASSERT_EQ(file.size(), users.size() * 1016);
    for (size_t k = 0; k < users.size(); ++k)
        EXPECT_EQ(file.substr(k * 1016, 1016), user_record(users[k])) << "record " << k;
}

TEST(UsersFile, GeneratedFileMatchesGeneratedUsers)
{
    TempDir dir;
    const uint32_t count = 2500;   // more than one write block, not a multiple
    ASSERT_TRUE(write_generated_users(dir.file("BIG.BBS"), count));
    std::string file = slurp(dir.file("BIG.BBS"));
    ASSERT_EQ(file.size(), count * 1016u);
    for (uint32_t k : {0u, 1u, 4u, 1023u, 1024u, count - 1})
        EXPECT_EQ(file.substr(k * 1016, 1016), user_record(generated_user(k))) << k;
    std::set<std::string> names;
    for (uint32_t k = 0; k < count; ++k) names.insert(generated_user(k).name);
    EXPECT_EQ(names.size(), count) << "generated names must be unique";
}

TEST(DemoBoard, UsersCoverTheCasesTheDoorShows)
{
    std::vector<BoardUser> users = demo_users();
    ASSERT_GE(users.size(), 40u);
    int sysop = 0, new_users = 0, female = 0, chinese = 0, ascii = 0;
    bool full_length = false;
    for (const BoardUser &u : users) {
        ASSERT_LE(u.name.size(), 35u) << u.name;
        sysop += u.name == "Sysop";
        new_users += u.no_calls == 1;
        female += u.sex == 2;
        bool gb = false;
        for (unsigned char c : u.name) gb = gb || c >= 0xA1;
        (gb ? chinese : ascii)++;
        full_length = full_length || u.name.size() == 35;
    }
    EXPECT_EQ(sysop, 1);
    EXPECT_EQ(new_users, 1);
    EXPECT_EQ(female, 1);
    EXPECT_GE(chinese, 10);
    EXPECT_GE(ascii, 10);
    EXPECT_TRUE(full_length);
    for (const std::string &p : demo_protected_names()) {
        bool found = false;
        for (const BoardUser &u : users) found = found || u.name == p;
        EXPECT_TRUE(found) << p << " is protected but not a user";
        EXPECT_NE(p, "Sysop") << "the operator must be able to change his own record";
    }
}

TEST(DemoBoard, WritesEveryFile)
{
    TempDir dir;
    ASSERT_TRUE(write_demo_board(dir.path()));
    EXPECT_EQ(slurp(dir.file("USERS.BBS")).size(), demo_users().size() * 1016);
    EXPECT_EQ(slurp(dir.file("NOEDIT.TXT")), "Guest\r\n王芳\r\n");
    EXPECT_EQ(slurp(dir.file("NOTICES.jhr")).size(), 1024u);
    for (const char *ext : {".jdt", ".jdx", ".jlr"}) {
        FILE *f = fopen(dir.file(std::string("NOTICES") + ext).c_str(), "rb");
        ASSERT_NE(f, nullptr) << ext;
        EXPECT_EQ(fgetc(f), EOF) << ext << " must be empty";
        fclose(f);
    }
    std::string cfg = slurp(dir.file("door.cfg"));
    EXPECT_NE(cfg.find("\nOrigin          演示站 Demo Board\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nAddress         6:700/100\n"), std::string::npos) << cfg;
    // The sysop starts the demo on his own terminal.
    EXPECT_NE(cfg.find("\nSysopConsole    Yes\n"), std::string::npos) << cfg;
}

// Whatever the umask: the user file and the JAM base are the board's user's
// and group's alone (a JAM reader's lock would otherwise hold off every
// notice), and the settings files are written by their owner alone, or the
// door does not use them.
TEST(DemoBoard, FilesGetTheBoardsModesWhateverTheUmask)
{
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        const mode_t before = umask(mask);
        const bool written = write_demo_board(dir.path());
        umask(before);
        ASSERT_TRUE(written);
        const struct {
            const char *name;
            mode_t mode;
        } files[] = {
            {"USERS.BBS", 0660},   {"NOTICES.jhr", 0660}, {"NOTICES.jdt", 0660}, {"NOTICES.jdx", 0660},
            {"NOTICES.jlr", 0660}, {"NOEDIT.TXT", 0644},  {"door.cfg", 0644},
        };
        for (const auto &f : files) {
            struct stat st;
            ASSERT_EQ(stat(dir.file(f.name).c_str(), &st), 0) << f.name;
            EXPECT_EQ(st.st_mode & 07777, f.mode) << f.name;
        }
    }
}

TEST(DemoBoard, FailsWhenTheDirectoryCannotBeMade)
{
    EXPECT_FALSE(write_demo_board("/nonexistent-dir/below/demo"));
}

// The demo starts its operator with the level his record holds; mkboard
// finds it by the stored name, byte for byte.
TEST(DemoBoard, OperatorLevelFromHisRecord)
{
    TempDir dir;
    std::vector<BoardUser> users = {{"Sysop", 1, 0, 0, 0, 255, 1}, {"张伟", 1, 0, 0, 0, 100, 1},
                                    {"Sysop", 1, 0, 0, 0, 7, 1}};
    users.push_back({std::string(35, 'L'), 1, 0, 0, 0, 0x1234, 1});
    ASSERT_TRUE(write_users_bbs(dir.file("USERS.BBS"), users));
    {
        // A damaged length byte on the last record reads as 35 bytes; a
        // trailing fragment is no record.
        std::string bytes = slurp(dir.file("USERS.BBS"));
        bytes[3 * 1016] = char(200);
        bytes += user_record({"Tail", 1, 0, 0, 0, 9, 1}).substr(0, 500);
        std::ofstream(dir.file("USERS.BBS"), std::ios::binary) << bytes;
    }
    struct Case {
        std::string name;
        bool found;
        uint16_t level;
    };
    const Case cases[] = {
        {"Sysop", true, 255},   // the first of two records of that name
        {"张伟", true, 100},
        {std::string(35, 'L'), true, 0x1234},
        {"SYSOP", false, 0},
        {"Sys", false, 0},
        {"Tail", false, 0},
        {"", false, 0},
    };
    for (const Case &c : cases) {
        uint16_t level = 0;
        EXPECT_EQ(read_user_security(dir.file("USERS.BBS"), c.name, &level), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(level, c.level) << c.name;
        }
    }
    uint16_t level = 0;
    EXPECT_FALSE(read_user_security(dir.file("NONE.BBS"), "Sysop", &level));

    // What the demo script runs: the level of the demo's Sysop, printed.
    ASSERT_TRUE(write_demo_board(dir.file("demo")));
    const std::string command =
        std::string(MKBOARD_BIN) + " security '" + dir.file("demo/USERS.BBS") + "' Sysop";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char out[32] = {};
    size_t n = fread(out, 1, sizeof out - 1, p);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(std::string(out, n), "255\n");
}

TEST(JamBase, HeaderBytes)
{
    std::string h = jam_base_header(0x5F5E1000);
    ASSERT_EQ(h.size(), 1024u);
    EXPECT_EQ(h.substr(0, 4), std::string("JAM\0", 4));
    EXPECT_EQ(le(h, 4, 4), 0x5F5E1000u);    // DateCreated
    EXPECT_EQ(le(h, 8, 4), 0u);             // ModCounter
    EXPECT_EQ(le(h, 12, 4), 0u);            // ActiveMsgs
    EXPECT_EQ(le(h, 16, 4), 0xFFFFFFFFu);   // PasswordCRC
    EXPECT_EQ(le(h, 20, 4), 1u);            // BaseMsgNum
    EXPECT_EQ(h.substr(24), std::string(1000, '\0'));
}

TEST(DoorCfg, CommentAndFourKeywordLines)
{
    EXPECT_EQ(door_cfg_text("C:\\RA\\USERS.BBS", "NOTICES", "My Board", "6:700/1"),
              "; The security level door: the board's user file, the JAM base for\n"
              "; notices, and the origin line of each notice.\n"
              "USERS_BBS_Name  C:\\RA\\USERS.BBS\n"
              "JAMName         NOTICES\n"
              "Origin          My Board\n"
              "Address         6:700/1\n");
}

}  // namespace
