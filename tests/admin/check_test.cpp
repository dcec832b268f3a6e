// zevozivu-admin check on boards made by the test: every item ok on a good
// board, and each fault a new sysop trips over named on its own line, with
// the file and the cause, FAIL for what stops the door or a change and
// warn for what it runs without; status 1 only with a FAIL line.  Nothing
// on the board is changed by a check, not even a log made.
#include "notice/level_intent.h"
#include "tests/notice/level_board.h"
#include "tests/support/admin_run.h"
#include "tests/support/board_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace fs = std::filesystem;

namespace {


// The check's line for item, or "" when there is none.
std::string line_of(const AdminRun &r, const std::string &item)
{
    // A report line is a verdict padded to six characters, then the item and a colon, so the item
    // starts at index 6: in "warn  notice base: ..." that is the n of "notice". The size test
    // comes first because compare throws when its start lies past the end of the string. Matching
    // the colon too keeps "intent record" from finding the line of "intent records".
    for (const std::string &line : split_lines(r.out))
        if (line.size() > 6 && line.compare(6, item.size() + 1, item + ":") == 0) return line;
    // An empty result holds neither a verdict nor a cause, so a missing line fails the caller's
    // expectations instead of passing unnoticed.
    return "";
}

// A DORINFO1.DEF for the operator Sysop, level 255, 60 minutes left,
// written minutes_ago minutes before now.
void write_dorinfo(const std::string &path, int minutes_ago)
{
    // The stream is a temporary, closed at the end of this statement. The text is therefore on
    // disk before utime below; a later flush would set the modification time to now again.
    std::ofstream(path, std::ios::binary)
        << "Demo Board\r\nSys\r\nOp\r\nCOM0\r\n0\r\n0\r\nSYSOP\r\n\r\nCity\r\n1\r\n255\r\n60\r\n";
    // The mode is set outright so that the umask of the test run has no say in the verdict on this
    // file.
    chmod(path.c_str(), 0644);
    struct utimbuf when;
    // 120 minutes become 7200 seconds back from now, which the report shows as "2 h 0 min ago".
    when.actime = when.modtime = time(nullptr) - 60 * minutes_ago;
    utime(path.c_str(), &when);
}

TEST(AdminCheck, GoodBoardIsAllOk)
{
    TestBoard board;
    write_dorinfo(board.file("DORINFO1.DEF"), 5);
    // Taken after the drop file is written, so the comparison at the end sees only what the check
    // itself did.
    const auto before = directory_state(board.path());
    AdminRun r = run_admin(board.path(), {"check"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> items;
    for (const std::string &line : split_lines(r.out)) {
        EXPECT_EQ(line.rfind("ok    ", 0), 0u) << line;
        // The item runs from index 6 to the first colon: in "ok    log: ..." the colon is at 9, so
        // three characters, "log", are taken.
        items.push_back(line.substr(6, line.find(':') - 6));
    }
    // Comparing whole vectors pins the order of the items as well, and fails on a missing, extra
    // or repeated line.
    EXPECT_EQ(items, (std::vector<std::string>{"door.cfg", "log", "drop file", "door directory",
                                                "USERS.BBS", "NOEDIT.TXT", "notice base",
                                                "intent records"}))
        << r.out;
    EXPECT_NE(line_of(r, "USERS.BBS").find(board.file("USERS.BBS") + ": 42 records"), std::string::npos)
        << r.out;
    // The drop file has the operator as SYSOP while the report must say Sysop, so this also covers
    // the change of letter case.
    EXPECT_NE(line_of(r, "drop file")
                  .find(board.file("DORINFO1.DEF") + " (DORINFO), written 5 min ago: operator Sysop, "
                                                     "level 255, 60 minutes left"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(directory_state(board.path()), before) << "a check changes nothing, makes no log";
}

// Each fault alone on an otherwise good board: its line, its verdict and
// the status.
TEST(AdminCheck, EachFaultNamedOnItsLine)
{
    // The damage is a plain function pointer, so the lambdas below can capture nothing and get
    // their board as the argument. The verdict must start the item's line, while names may stand
    // anywhere in it.
    struct Case {
        const char *what;
        void (*damage)(const TestBoard &);
        const char *item, *verdict, *names;
        int status;
    } cases[] = {
        {"no .jdx", [](const TestBoard &b) { fs::remove(b.file("NOTICES.jdx")); }, "notice base", "FAIL",
         "NOTICES.jdx: No such file or directory", 1},
        {"a base others may write", [](const TestBoard &b) { chmod(b.file("NOTICES.jdt").c_str(), 0666); },
         "notice base", "FAIL", "NOTICES.jdt: mode 0666, others may write it", 1},
        {"a header file others may read",
         [](const TestBoard &b) { chmod(b.file("NOTICES.jhr").c_str(), 0664); }, "notice base", "warn",
         "NOTICES.jhr: mode 0664, others may read it and so hold the base's lock", 0},
        {"an old drop file", [](const TestBoard &b) { write_dorinfo(b.file("DORINFO1.DEF"), 120); },
         "drop file", "warn", "written 2 h 0 min ago: operator Sysop, level 255, 60 minutes left: "
                              "the door passes it over", 0},
        {"a cut-off record", [](const TestBoard &b) {
             // Appending leaves the 42 whole records alone and adds the four bytes of "torn", the
             // remainder the report must count.
             std::ofstream(b.file("USERS.BBS"), std::ios::binary | std::ios::app) << "torn";
         }, "USERS.BBS", "warn", "42 records and 4 bytes of a cut-off one at its end", 0},
        {"an empty user file", [](const TestBoard &b) { fs::resize_file(b.file("USERS.BBS"), 0); },
         "USERS.BBS", "FAIL", "no whole record: the door ends at start", 1},
        {"a read-only user file", [](const TestBoard &b) { chmod(b.file("USERS.BBS").c_str(), 0440); },
         "USERS.BBS", "FAIL", "Permission denied (the door opens it to read and write)", 1},
        {"a protected name in no record", [](const TestBoard &b) {
             // Five lines give 4 names, as the empty one is not counted. The name "guest" counts
             // beside "Guest" and is not reported as missing; only "Gust" is.
             write_noedit(b.file("NOEDIT.TXT"), {"Guest", "王芳", "Gust", "", "guest"});
         }, "NOEDIT.TXT", "warn", "4 names, 1 in no record (protecting nobody): \"Gust\"", 0},
        {"a NOEDIT.TXT that reads both ways", [](const TestBoard &b) {
             // C2 can lead a two-byte character in both encodings, and B3 and B7 are valid second
             // bytes in both, so the bytes alone cannot settle the reading.
             write_noedit(b.file("NOEDIT.TXT"), {"Guest", "\xC2\xB3\xC2\xB7"});   // 鲁路, or ³·
         }, "NOEDIT.TXT", "warn", "reads both as GB2312 and as UTF-8, a name in either reading "
                                  "protected", 0},
        {"an unwritable door directory", [](const TestBoard &b) {
             // The log has to be made before the directory loses its write permission. With it in
             // place the log item stays ok, as the loop below demands of the items that were not
             // damaged.
             std::ofstream(b.file("ZEVOZIVU.LOG")) << "";   // the log itself can be written
             chmod(b.file("ZEVOZIVU.LOG").c_str(), 0640);
             chmod(b.path().c_str(), 0555);
         }, "door directory", "FAIL", ": Permission denied: no notice files or intent records can be "
                                      "written, so only the operator's own level can be changed", 1},
        {"no NOEDIT.TXT", [](const TestBoard &b) { fs::remove(b.file("NOEDIT.TXT")); }, "NOEDIT.TXT",
         "warn", "(the door's directory): every user's level can be changed", 0},
        {"a protected name with a blank at its end", [](const TestBoard &b) {
             // The three names fall into three groups: one protects a user, "Gust" matches nobody,
             // and "Guest " is reported apart because only its blank keeps it from matching.
             write_noedit(b.file("NOEDIT.TXT"), {"Guest ", "王芳", "Gust"});
         }, "NOEDIT.TXT", "warn", "3 names, 1 in no record (protecting nobody): \"Gust\", 1 equal to a "
                                  "user's name but for blanks at its ends (protecting nobody): \"Guest \"", 0},
        {"a NOEDIT.TXT others may write", [](const TestBoard &b) {
             // This is the refusal door.cfg gets for the same mode, but reported under NOEDIT.TXT,
             // with the other items still checked.
             chmod(b.file("NOEDIT.TXT").c_str(), 0666);
         }, "NOEDIT.TXT", "FAIL", "the door does not start: Settings file", 1},
        {"ActiveMsgs not what the index holds", [](const TestBoard &b) {
             // Opening for both input and output keeps the contents; output alone would truncate
             // the header file.
             std::fstream f(b.file("NOTICES.jhr"), std::ios::binary | std::ios::in | std::ios::out);
             // ActiveMsgs is a little-endian 32-bit number at offset 12, so writing its lowest
             // byte turns 0 into 5.
             f.seekp(12);
             f.put(5);
         }, "notice base", "warn", "ActiveMsgs in its header says 5, its index holds 0 messages", 0},
        {"an intent record a killed change left", [](const TestBoard &b) {
             LevelIntent in = {};
             in.index = 2;
             snprintf(in.name, sizeof in.name, "Tom");
             in.old_level = 10;
             in.new_level = 20;
             // The board's base holds no messages, so notice 1 cannot be found there, whence
             // "notice not in the base" in the expected text.
             in.notice = 1;
             snprintf(in.msgid, sizeof in.msgid, "6:700/100 69a0c000");
             snprintf(in.base, sizeof in.base, "NOTICES");
             snprintf(in.users, sizeof in.users, "USERS.BBS");
             // Level_Intent_Write is given a node number but no directory, so the test process
             // itself moves into the board to get LEVELINT.1 made there. The working directory is
             // shared by the whole process and must be put back for the later cases.
             const std::string here = fs::current_path();
             fs::current_path(b.path());
             Level_Intent_Write(1, in);
             fs::current_path(here);
         }, "intent record", "warn", "LEVELINT.1: level change of Tom 10 -> 20, notice 1 (6:700/100 "
                                      "69a0c000), left by a run that was cut off; the next start on node 1: "
                                      "notice not in the base, change not made; dropped", 0},
        {"a LEVELINT that is none of the door's", [](const TestBoard &b) {
             // The file name fits an intent record but the contents do not, which is a FAIL rather
             // than a warning.
             std::ofstream(b.file("LEVELINT.3")) << "x\n";
         }, "intent record", "FAIL", "LEVELINT.3: no intent record of this door", 1},
        {"the log a symbolic link", [](const TestBoard &b) {
             // The link's target is itself a regular file, so the expected text appears only if
             // the link is examined and not followed.
             fs::create_symlink("/etc/passwd", b.file("ZEVOZIVU.LOG"));
         }, "log", "warn", "ZEVOZIVU.LOG: not a regular file", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new board for each case keeps one fault from showing up in the next.
        TestBoard board;
        c.damage(board);
        const auto before = directory_state(board.path());
        // Without root's right to override permissions, as the board's user.
        const std::vector<std::string> no_override =
            geteuid() == 0 ? std::vector<std::string>{"/usr/bin/setpriv",
                                                      "--bounding-set=-dac_override,-dac_read_search"}
                           : std::vector<std::string>{};
        // The cases with modes 0440 and 0555 depend on the dropped capabilities: root would
        // otherwise open the file and write in the directory regardless.
        AdminRun r = run_admin(board.path(), {"check"}, "C.UTF-8", no_override);
        EXPECT_EQ(r.status, c.status) << r.out;
        const std::string line = line_of(r, c.item);
        EXPECT_EQ(line.rfind(std::string(c.verdict), 0), 0u) << r.out;
        EXPECT_NE(line.find(c.names), std::string::npos) << r.out;
        // Every other item is as good as before.
        for (const std::string &other : split_lines(r.out)) {
            // If the item had no line, line is empty and nothing is skipped here, so a fault
            // reported under another item fails below.
            if (other == line) continue;
            EXPECT_EQ(other.rfind("ok    ", 0), 0u) << other;
        }
        EXPECT_EQ(directory_state(board.path()), before);
        // One case leaves the directory at 0555, where an ordinary user can remove no entries;
        // write permission returns before the board goes out of scope.
        chmod(board.path().c_str(), 0700);
    }
}

// The base's lock held by another program (a tosser posting): a warning,
// the counters not compared meanwhile.
TEST(AdminCheck, LockHeldByAnotherProgram)
{
    TestBoard board;
    // The lock is held for as long as this object lives, so it spans the run below.
    HeldLock lock(board.file("NOTICES.jhr"));
    // Without a process holding the lock the run would test nothing, so the test stops here.
    ASSERT_GT(lock.pid, 0);
    AdminRun r = run_admin(board.path(), {"check"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(line_of(r, "notice base").rfind("warn  notice base: " + board.file("NOTICES") +
                                                  ": its lock is held by another program now",
                                              0),
              0u)
        << r.out;
}

// A configuration the door would not use stops the check at its line: the
// door would not start.
TEST(AdminCheck, ConfigurationOthersMayWriteStopsIt)
{
    TestBoard board;
    chmod(board.file("door.cfg").c_str(), 0666);
    AdminRun r = run_admin(board.path(), {"check"});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines = split_lines(r.out);
    // This has to be an ASSERT, since lines[0] is read next and must exist.
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0].rfind("FAIL  door.cfg: the door does not start: Settings file " +
                                 board.file("door.cfg") + " not used",
                             0),
              0u)
        << r.out;
    EXPECT_NE(lines[0].find("chmod go-w " + board.file("door.cfg")), std::string::npos) << r.out;

    // With door.cfg absent rather than refused, the check does not stop at its first line: the
    // USERS.BBS item is still reported, as having no configured name.
    TempDir empty;
    r = run_admin(empty.path(), {"check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(line_of(r, "door.cfg"),
              "FAIL  door.cfg: not found in " + empty.path() +
                  ": the door starts with no user file and ends at once");
    EXPECT_EQ(line_of(r, "USERS.BBS"), "FAIL  USERS.BBS: no USERS_BBS_Name in door.cfg");
}

}  // namespace
