// The door information file written back at the end of the call: each kind
// read at start gets the call's values in its own lines or fields and keeps
// everything else as read; files that may not be written stay as they were.
#include "tests/kit/board/dropfile_test_fixture.h"

#include "kit/call/call_loop.h"
#include "kit/call/call_watch.h"
#include "kit/call/end_call.h"
#include "kit/line/clock.h"
#include "kit/screen/key_queue.h"
#include "kit/screen/keys.h"
#include "tests/support/board_fixture.h"

#include <dirent.h>

namespace {

std::vector<std::string> split_crlf(const std::string &bytes)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// An EXITINFO.BBS whose every byte differs from its neighbours, so that a
// field written in the wrong place shows.
std::string exitinfo_bytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i++) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

unsigned word_at(const std::string &bytes, size_t offset)
{
    return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1]) << 8;
}

std::string pascal_at(const std::string &bytes, size_t offset)
{
    return bytes.substr(offset + 1, static_cast<unsigned char>(bytes[offset]));
}

class WriteBack : public DropDir {
protected:
    // The start of the call: the file is found and read, the minutes settled.
    void start_call()
    {
        ASSERT_TRUE(dropfile_choose_source());
        dropfile_settle_call();
    }
    std::vector<std::string> lines_of(const std::string &name) { return split_crlf(read_file(name)); }
    // A fresh start with only name as the drop file: a 31-line DOOR.SYS of
    // COM1, or a RemoteAccess 2 EXITINFO.BBS with its DORINFO1.DEF.
    void write_only_drop_file(const char *name)
    {
        reset_call_values();
        for (const char *old : {"DOOR.SYS", "EXITINFO.BBS", "DORINFO1.DEF"}) {
            chmod(old, 0644);
            unlink(old);
            rmdir(old);
        }
        if (std::string(name) == "DOOR.SYS") {
            std::vector<std::string> lines = numbered_lines(31);
            lines[0] = "COM1:";
            write_lines(name, lines);
        } else {
            write(name, exitinfo_bytes(2363));
            write_lines("DORINFO1.DEF", dorinfo_lines());
            set_time(name, 0);
            set_time("DORINFO1.DEF", 3);
        }
    }
    // Names in the directory other than the ones given.
    std::vector<std::string> other_files(const std::vector<std::string> &known)
    {
        std::vector<std::string> found;
        DIR *d = opendir(".");
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            bool listed = false;
            for (const auto &k : known) listed = listed || k == n;
            if (!listed) found.push_back(n);
        }
        closedir(d);
        return found;
    }
};

/* ==== Text kinds ==== */

struct DoorSysCase {
    int lines;
    uint8_t kind;
};

TEST_F(WriteBack, DoorSysFullFormsReplaceTheirLinesAndKeepTheRest)
{
    for (DoorSysCase c : {DoorSysCase{31, DROPFILE_DOOR_SYS}, DoorSysCase{52, DROPFILE_DOOR_SYS_52}}) {
        reset_call_values();
        std::vector<std::string> lines = numbered_lines(c.lines);
        lines[0] = "COM1:";
        lines[9] = "john smith";
        lines[14] = "20";
        lines[18] = "60";
        lines[22] = "1,2";
        if (c.lines >= 36) {
            lines[34] = "big sysop";
            lines[35] = "darkstar";
        }
        std::vector<std::string> with_continuation = lines;
        with_continuation.insert(with_continuation.begin() + 23, {"3,4", "5,6"});
        write_lines("DOOR.SYS", with_continuation);
        start_call();
        ASSERT_EQ(od_control.od_info_type, c.kind);

        od_control.user_security = 77;
        od_control.user_timelimit = 42;
        dropfile_write_back(0);

        std::vector<std::string> expected = lines;
        expected[9] = "JOHN SMITH";
        expected[14] = "77";
        expected[17] = "2520";
        expected[18] = "42";
        if (c.lines >= 36) {
            expected[34] = "Big Sysop";
            expected[35] = "DARKSTAR";
        }
        // The conference list's continuation lines stay where they were.
        expected.insert(expected.begin() + 23, {"3,4", "5,6"});
        EXPECT_EQ(lines_of("DOOR.SYS"), expected) << c.lines;
    }
}

TEST_F(WriteBack, DoorSysGbNameGoesBackUnchanged)
{
    std::vector<std::string> lines = numbered_lines(31);
    lines[0] = "COM1:";
    lines[9] = "张三abc";
    write_lines("DOOR.SYS", lines);
    start_call();
    dropfile_write_back(0);
    EXPECT_EQ(lines_of("DOOR.SYS")[9], "张三ABC");
}

TEST_F(WriteBack, DoorSysShortFormIsWrittenFromTheCall)
{
    write_lines("DOOR.SYS", {"JOHN SMITH", "2", "19200", "30", "G"});
    start_call();
    ASSERT_EQ(od_control.od_info_type, DROPFILE_DOOR_SYS_SHORT);
    od_control.user_timelimit = 12;
    dropfile_write_back(0);
    EXPECT_EQ(lines_of("DOOR.SYS"), (std::vector<std::string>{"John Smith", "2", "19200", "12", "G"}));

    // A local call writes port 0, which reads back as local.
    reset_call_values();
    write_lines("DOOR.SYS", {"SYSOP", "0", "0", "30", "M"});
    start_call();
    dropfile_write_back(0);
    EXPECT_EQ(lines_of("DOOR.SYS"), (std::vector<std::string>{"Sysop", "0", "0", "30", "M"}));
}

// A short DOOR.SYS read as GB2312 only because of a stray byte in a line
// the call rewrites: written back, it is valid UTF-8 (a charset it is then
// read in), and the name's two-byte sequence with no GB2312 form would read
// as one '?', putting the colon at the place of the full form's "COMn:".
// It still reads back as the short form with the minutes written; and a
// name whose text is "COMn:" is not written where it would make the file
// the full form.
TEST_F(WriteBack, DoorSysShortFormStaysShortWhenItsCharsetChanges)
{
    write_lines("DOOR.SYS", {"COM\xC2\x80:", "0", "0", "30", "G\xB0"});
    start_call();
    ASSERT_EQ(od_control.od_info_type, DROPFILE_DOOR_SYS_SHORT);
    od_control.user_timelimit = 12;
    dropfile_write_back(0);
    reset_call_values();
    start_call();
    EXPECT_EQ(od_control.od_info_type, DROPFILE_DOOR_SYS_SHORT);
    EXPECT_EQ(od_control.user_timelimit, 12);

    // Read as UTF-8, the same name is "Com?:": written so, line 1 would be
    // the full form's, so it stays as the board wrote it.
    reset_call_values();
    std::vector<std::string> lines = numbered_lines(40);
    lines[0] = "COM\xC2\x80:";
    write_lines("DOOR.SYS", lines);
    start_call();
    ASSERT_EQ(od_control.od_info_type, DROPFILE_DOOR_SYS_SHORT);
    od_control.user_timelimit = 12;
    dropfile_write_back(0);
    EXPECT_EQ(lines_of("DOOR.SYS")[0], "COM\xC2\x80:");
    reset_call_values();
    start_call();
    EXPECT_EQ(od_control.od_info_type, DROPFILE_DOOR_SYS_SHORT);
    EXPECT_EQ(od_control.user_timelimit, 12);
}

TEST_F(WriteBack, ChainTxtSecurityAndSecondsLeft)
{
    std::vector<std::string> lines = numbered_lines(30);
    lines[1] = "MRBILL";
    lines[2] = "BILL SMITH";
    lines[15] = "2225.78";
    write_lines("CHAIN.TXT", lines);
    start_call();
    ASSERT_EQ(od_control.od_info_type, DROPFILE_CHAIN_TXT);
    od_control.user_security = 255;
    od_control.user_timelimit = 10;
    dropfile_write_back(0);
    std::vector<std::string> expected = lines;
    expected[10] = "255";
    expected[15] = "600";
    EXPECT_EQ(lines_of("CHAIN.TXT"), expected);
}

TEST_F(WriteBack, SfdoorsKeepsItsLineCount)
{
    for (int count : {32, 39}) {
        reset_call_values();
        std::vector<std::string> lines = numbered_lines(count);
        lines[1] = "JOHN SMITH";
        write_lines("SFDOORS.DAT", lines);
        start_call();
        ASSERT_EQ(od_control.od_info_type, DROPFILE_SFDOORS);
        od_control.user_security = 5;
        od_control.user_timelimit = 9;
        dropfile_write_back(0);
        std::vector<std::string> expected = lines;
        expected[6] = "9";
        expected[10] = "5";
        EXPECT_EQ(lines_of("SFDOORS.DAT"), expected) << count;
    }
}

// A number line the door could not read whole goes back as the board
// wrote it while the call left its value as it was taken: a level of -1,
// 0x20 or 65536 (taken as 0, 0 and 65535) must not come back as what it
// was taken for.  A level the operator gave himself, the lock-out's 0 and
// minutes that changed are written; so is the seconds line of DOOR.SYS
// when the minutes it goes with did.
TEST_F(WriteBack, ValuesNotReadWholeGoBackAsRead)
{
    enum Change { NOTHING, OWN_LEVEL_77, LOCK_OUT, TEN_MINUTES_LEFT };
    const struct {
        const char *what;
        const char *file;
        int count;
        int line;            // from 1
        const char *text;    // as the board wrote it
        Change change;
        const char *after;   // the line written back
        int other_line;      // a line that goes with it (0: none) ...
        const char *other_after;   // ... and what it reads then
    } cases[] = {
        {"DOOR.SYS level -1", "DOOR.SYS", 31, 15, "-1", NOTHING, "-1", 0, nullptr},
        {"DOOR.SYS level 0x20", "DOOR.SYS", 31, 15, "0x20", NOTHING, "0x20", 0, nullptr},
        {"DOOR.SYS level 65536", "DOOR.SYS", 52, 15, "65536", NOTHING, "65536", 0, nullptr},
        {"DOOR.SYS level with a blank", "DOOR.SYS", 31, 15, " 100", NOTHING, " 100", 0, nullptr},
        {"DOOR.SYS level -1, own level given", "DOOR.SYS", 31, 15, "-1", OWN_LEVEL_77, "77", 0, nullptr},
        {"DOOR.SYS level 0x20, locked out", "DOOR.SYS", 31, 15, "0x20", LOCK_OUT, "0", 0, nullptr},
        {"DOOR.SYS minutes 60x", "DOOR.SYS", 31, 19, "60x", NOTHING, "60x", 18, "18"},
        {"DOOR.SYS minutes 60x, time used", "DOOR.SYS", 31, 19, "60x", TEN_MINUTES_LEFT, "10", 18, "600"},
        {"CHAIN.TXT level -1", "CHAIN.TXT", 30, 11, "-1", NOTHING, "-1", 0, nullptr},
        {"CHAIN.TXT seconds 3600.5", "CHAIN.TXT", 30, 16, "3600.5", NOTHING, "3600.5", 0, nullptr},
        {"SFDOORS.DAT level 0x20", "SFDOORS.DAT", 32, 11, "0x20", NOTHING, "0x20", 0, nullptr},
        {"SFDOORS.DAT minutes 30 min", "SFDOORS.DAT", 32, 7, "30 min", NOTHING, "30 min", 0, nullptr},
        {"short DOOR.SYS rate 19200,N,8,1", "DOOR.SYS", 5, 3, "19200,N,8,1", NOTHING, "19200,N,8,1", 0, nullptr},
        {"short DOOR.SYS minutes +30", "DOOR.SYS", 5, 4, "+30", NOTHING, "+30", 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_call_values();
        for (const char *old : {"DOOR.SYS", "CHAIN.TXT", "SFDOORS.DAT"}) unlink(old);
        std::vector<std::string> lines = numbered_lines(c.count);
        if (c.count == 5) lines = {"JOHN SMITH", "2", "38400", "30", "G"};
        else if (std::string(c.file) == "DOOR.SYS") lines[0] = "COM1:";
        else if (std::string(c.file) == "CHAIN.TXT") lines[15] = "3600";
        lines[c.line - 1] = c.text;
        write_lines(c.file, lines);
        start_call();
        switch (c.change) {
        case OWN_LEVEL_77: od_control.user_security = 77; break;
        case LOCK_OUT:
            od_control.user_security = 0;
            call_start.level_set = true;
            break;
        case TEN_MINUTES_LEFT: od_control.user_timelimit = 10; break;
        case NOTHING: break;
        }
        dropfile_write_back(0);
        const std::vector<std::string> after = lines_of(c.file);
        ASSERT_EQ(after.size(), lines.size());
        EXPECT_EQ(after[c.line - 1], c.after);
        if (c.other_line) {
            EXPECT_EQ(after[c.other_line - 1], c.other_after);
        }
    }
}

// Joins lines, each followed by its own line end.
std::string joined(const std::vector<std::string> &lines, const std::string &end)
{
    std::string bytes;
    for (const auto &l : lines) bytes += l + end;
    return bytes;
}

TEST_F(WriteBack, LinesTheCallDoesNotChangeGoBackByteForByte)
{
    const std::string path_line = "F:\\WWIV\\" + std::string(107, 'G') + "\\";   // 116 characters
    ASSERT_EQ(path_line.size(), 116u);
    struct Case {
        const char *what;
        const char *name;
        std::string before;
        std::string after;   // with security 77 and 42 minutes left
    };
    std::vector<std::string> chain = numbered_lines(32);
    chain[16] = path_line;
    std::vector<std::string> chain_after = chain;
    chain_after[10] = "77";
    chain_after[15] = "2520";

    std::vector<std::string> door = numbered_lines(31);
    door[0] = "COM1:";
    door[9] = "JOHN SMITH";
    door[22] = "1,2,3";
    door[30] = std::string(200, 'z');
    std::vector<std::string> door_after = door;
    door_after[14] = "77";
    door_after[17] = "2520";
    door_after[18] = "42";
    auto with_conferences = [](std::vector<std::string> lines) {
        lines.insert(lines.begin() + 23, {"4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20", "21,22"});
        return lines;
    };
    std::vector<std::string> sixty = numbered_lines(60);
    sixty[0] = "COM2:";
    sixty[9] = "JOHN SMITH";
    std::vector<std::string> sixty_after = sixty;
    sixty_after[14] = "77";
    sixty_after[17] = "2520";
    sixty_after[18] = "42";

    const Case cases[] = {
        {"CHAIN.TXT with a long path and 32 lines", "CHAIN.TXT", joined(chain, "\r\n"), joined(chain_after, "\r\n")},
        {"CHAIN.TXT with LF line ends and no end on the last line", "CHAIN.TXT",
         joined(chain, "\n") + "tail", joined(chain_after, "\n") + "tail"},
        {"DOOR.SYS with conference continuation lines", "DOOR.SYS",
         joined(with_conferences(door), "\r\n"), joined(with_conferences(door_after), "\r\n")},
        {"DOOR.SYS ending in a Ctrl-Z", "DOOR.SYS", joined(door, "\r\n") + "\x1A",
         joined(door_after, "\r\n") + "\x1A"},
        {"DOOR.SYS of 60 lines", "DOOR.SYS", joined(sixty, "\r\n"), joined(sixty_after, "\r\n")},
    };
    for (const Case &c : cases) {
        reset_call_values();
        for (const char *old : {"CHAIN.TXT", "DOOR.SYS"}) unlink(old);
        write(c.name, c.before);
        start_call();
        od_control.user_security = 77;
        od_control.user_timelimit = 42;
        dropfile_write_back(0);
        EXPECT_EQ(read_file(c.name), c.after) << c.what;
    }
}

TEST_F(WriteBack, ReplacementKeepsPermissionsAndLeavesNoTemporaryFile)
{
    std::vector<std::string> lines = numbered_lines(30);
    write_lines("CHAIN.TXT", lines);
    ASSERT_EQ(chmod("CHAIN.TXT", 0640), 0);
    start_call();
    od_control.user_security = 1;
    dropfile_write_back(0);
    struct stat st;
    ASSERT_EQ(stat("CHAIN.TXT", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(lines_of("CHAIN.TXT")[10], "1");
    EXPECT_EQ(other_files({"CHAIN.TXT"}), std::vector<std::string>{});
}

// What the write-back keeps of the old file's mode: its read and write
// bits, never write for others; set-id, sticky and execute bits are gone,
// whether the file is replaced (DOOR.SYS) or written in place
// (EXITINFO.BBS).  A planted 06777 must not come back setuid, setgid,
// executable or world-writable from a door that runs as root.
TEST_F(WriteBack, KeepsOnlyTheOldFilesReadAndWriteBits)
{
    const struct {
        mode_t before, after;
    } modes[] = {
        {0600, 0600}, {0640, 0640}, {0644, 0644}, {0664, 0664}, {0666, 0664},
        {0777, 0664}, {06777, 0664}, {04755, 0644}, {02660, 0660}, {01666, 0664},
    };
    for (const char *name : {"DOOR.SYS", "EXITINFO.BBS"})
        for (const auto &m : modes) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(m.before));
            write_only_drop_file(name);
            ASSERT_EQ(chmod(name, m.before), 0);
            start_call();
            od_control.user_security = 9;
            dropfile_write_back(0);
            EXPECT_EQ(dropfile_write_back_failure(), nullptr);
            struct stat st;
            ASSERT_EQ(stat(name, &st), 0);
            EXPECT_EQ(st.st_mode & 07777, m.after);
        }
}

/* ==== EXITINFO.BBS ==== */

TEST_F(WriteBack, ExitinfoRa2TakesTheCallValuesAndKeepsEveryOtherByte)
{
    // Longer than the record: the bytes after it stay too.
    std::string before = exitinfo_bytes(2400);
    write("EXITINFO.BBS", before);
    write_lines("DORINFO1.DEF", dorinfo_lines("张三", ""));
    set_time("EXITINFO.BBS", 0);
    set_time("DORINFO1.DEF", 3);
    start_call();
    ASSERT_EQ(od_control.od_info_type, DROPFILE_EXITINFO_RA2);

    od_control.user_security = 10;
    od_control.user_timelimit = 33;
    od_control.user_time_used = 71;
    dropfile_write_back(5);

    std::string after = read_file("EXITINFO.BBS");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(pascal_at(after, 241), "张三");
    EXPECT_EQ(pascal_at(after, 277), "Middletown Ny");
    EXPECT_EQ(word_at(after, 691), 10u);
    EXPECT_EQ(word_at(after, 721), 71u);
    EXPECT_EQ(word_at(after, 1293), 33u);
    // Every byte outside the fields written is as it was.
    std::string masked_before = before, masked_after = after;
    auto mask = [&](size_t offset, size_t size) {
        masked_before.replace(offset, size, size, '*');
        masked_after.replace(offset, size, size, '*');
    };
    mask(241, 1 + 4);   // length byte and the four bytes of the GB2312 name
    mask(277, 1 + 13);
    mask(691, 2);
    mask(721, 2);
    mask(1293, 2);
    EXPECT_EQ(masked_after, masked_before);
    // DORINFO1.DEF, read beside it, is not written.
    EXPECT_EQ(lines_of("DORINFO1.DEF"), dorinfo_lines("张三", ""));
}

struct OldFormCase {
    size_t size;
    uint8_t kind;
};

TEST_F(WriteBack, ExitinfoOldFormsMoveTheTimeLimitByTheMinutesGranted)
{
    for (OldFormCase c : {OldFormCase{476, DROPFILE_EXITINFO}, OldFormCase{1493, DROPFILE_EXITINFO_EXT},
                          OldFormCase{900, DROPFILE_EXITINFO_902}}) {
        reset_call_values();
        std::string before = exitinfo_bytes(c.size);
        before[435] = 100;   // the board's time limit
        before[436] = 0;
        write("EXITINFO.BBS", before);
        write_lines("DORINFO1.DEF", dorinfo_lines());
        set_time("EXITINFO.BBS", 0);
        set_time("DORINFO1.DEF", 3);
        start_call();
        ASSERT_EQ(od_control.od_info_type, c.kind);
        ASSERT_EQ(call_start.minutes_at_start, 45);

        // Ten minutes of call and 15 granted: 45 - 10 + 15 left.
        od_control.user_timelimit = 50;
        od_control.user_security = 200;
        od_control.user_time_used = 3;
        dropfile_write_back(10);

        std::string after = read_file("EXITINFO.BBS");
        ASSERT_EQ(after.size(), before.size()) << c.size;
        EXPECT_EQ(word_at(after, 373), 200u) << c.size;
        EXPECT_EQ(word_at(after, 387), 3u) << c.size;
        EXPECT_EQ(word_at(after, 435), 115u) << c.size;
        EXPECT_EQ(pascal_at(after, 241), "John Smith-Jones") << c.size;
        EXPECT_EQ(after.substr(437), before.substr(437)) << c.size;
    }
}

/* ==== Nothing written ==== */

TEST_F(WriteBack, KindsWithoutARecordAreNotTouched)
{
    write_lines("DORINFO1.DEF", dorinfo_lines());
    start_call();
    ASSERT_EQ(od_control.od_info_type, DROPFILE_DORINFO);
    set_time("DORINFO1.DEF", 0);
    od_control.user_security = 99;
    dropfile_write_back(0);
    EXPECT_EQ(lines_of("DORINFO1.DEF"), dorinfo_lines());
    struct stat st;
    ASSERT_EQ(stat("DORINFO1.DEF", &st), 0);
    EXPECT_EQ(st.st_mtime, file_time_base);

    // CALLINFO.BBS: read, never written.
    ASSERT_EQ(unlink("DORINFO1.DEF"), 0);
    reset_call_values();
    std::vector<std::string> callinfo = numbered_lines(31);
    write_lines("CALLINFO.BBS", callinfo);
    start_call();
    ASSERT_EQ(od_control.od_info_type, DROPFILE_CALLINFO);
    od_control.user_security = 99;
    dropfile_write_back(0);
    EXPECT_EQ(lines_of("CALLINFO.BBS"), callinfo);
}

// Reads name (DOOR.SYS or EXITINFO.BBS) at the start of the call, spoils it
// during the call, and checks that the write-back leaves it as spoiled.
class Spoiled : public WriteBack {
protected:
    void check(const char *name, void (*spoil)(const char *), const char *what)
    {
        write_only_drop_file(name);
        start_call();
        spoil(name);
        struct stat st_before;
        bool existed = stat(name, &st_before) == 0;
        bool regular = existed && S_ISREG(st_before.st_mode);
        std::string spoiled = regular ? read_file(name) : "";

        od_control.user_security = 1;
        dropfile_write_back(0);

        struct stat st_after;
        EXPECT_EQ(stat(name, &st_after) == 0, existed) << name << " " << what;
        if (existed) {
            EXPECT_EQ(S_ISDIR(st_after.st_mode), S_ISDIR(st_before.st_mode)) << name << " " << what;
            if (regular) {
                EXPECT_EQ(read_file(name), spoiled) << name << " " << what;
            }
        }
        EXPECT_EQ(other_files({"DOOR.SYS", "EXITINFO.BBS", "DORINFO1.DEF"}), std::vector<std::string>{});
        chmod(name, 0644);
        rmdir(name);
    }
};

// What happens to the drop file during the call, after it was read.
struct SpoilCase {
    const char *what;
    void (*spoil)(const char *name);
};

TEST_F(Spoiled, FileGoneDuringTheCallIsNotRecreated)
{
    const SpoilCase cases[] = {
        {"removed", [](const char *n) { unlink(n); }},
        {"replaced by a directory", [](const char *n) { unlink(n); mkdir(n, 0755); }},
    };
    for (const SpoilCase &c : cases)
        for (const char *name : {"DOOR.SYS", "EXITINFO.BBS"}) check(name, c.spoil, c.what);
}

TEST_F(Spoiled, ReadOnlyFileStaysAsItWas)
{
    // Root writes a file whatever its mode, so the check runs as an ordinary
    // user, in a directory where a rename over the file would be allowed.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (chmod(".", 0777) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) exit(2);
            for (const char *name : {"DOOR.SYS", "EXITINFO.BBS"})
                check(name, [](const char *n) { chmod(n, 0444); }, "made read-only");
            exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

/* ==== Through the end of the call ==== */

long long fake_ms;
long long fake_clock() { return fake_ms; }

class EndOfCall : public WriteBack {
protected:
    void SetUp() override
    {
        WriteBack::SetUp();
        // The call starts as its drop files are written (set_time's times).
        call_start.start_time = file_time_base + 10;
        fake_ms = 7000000;
        clock_set_for_test(fake_clock, nullptr);
        call_start.start_ms = fake_ms;
    }
    void TearDown() override
    {
        call_watch_stop();
        input_queue_set_filter(nullptr);
        clock_set_for_test(nullptr, nullptr);
        WriteBack::TearDown();
    }
};

TEST_F(EndOfCall, MinutesWithheldByTheMaximumDoorTimeGoBack)
{
    std::vector<std::string> lines = numbered_lines(31);
    lines[0] = "COM0:";
    lines[18] = "50";
    write_lines("DOOR.SYS", lines);
    od_control.od_maxtime = 30;
    start_call();
    ASSERT_EQ(od_control.user_timelimit, 30);
    call_loop_start(false);
    fake_ms += (5 * 60 + 30) * 1000;   // five whole minutes of call

    EXPECT_EXIT({ call_loop_at_exit(); exit(0); }, ::testing::ExitedWithCode(0), "");
    std::vector<std::string> after = lines_of("DOOR.SYS");
    ASSERT_EQ(after.size(), 31u);
    EXPECT_EQ(after[18], "45");   // 50 - 5
    EXPECT_EQ(after[17], "2700");
}

TEST_F(EndOfCall, TimeUsedTodayFallsByTheMinutesGranted)
{
    std::string bytes = exitinfo_bytes(2363);
    bytes[721] = 30;   // minutes used today
    bytes[722] = 0;
    write("EXITINFO.BBS", bytes);
    write_lines("DORINFO1.DEF", dorinfo_lines());
    set_time("EXITINFO.BBS", 0);
    set_time("DORINFO1.DEF", 3);
    start_call();
    call_loop_start(false);
    fake_ms += 4 * 60 * 1000;
    // The sysop grants three minutes and takes one back.
    for (uint8_t key : {OD_KEY_UP, OD_KEY_UP, OD_KEY_UP, OD_KEY_DOWN}) ASSERT_TRUE(input_queue_push(extended_key(key, false)));
    tODInputEvent event;
    ASSERT_FALSE(input_queue_pop(&event));   // the sysop's keys, not the door's

    EXPECT_EXIT({ call_loop_at_exit(); exit(0); }, ::testing::ExitedWithCode(0), "");
    std::string after = read_file("EXITINFO.BBS");
    EXPECT_EQ(word_at(after, 1293), 45u - 4u + 2u);
    EXPECT_EQ(word_at(after, 721), 28u);
}

}  // namespace
