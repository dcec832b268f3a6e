// zevozivu-admin check on boards made by the test: every item ok on a good
// board, and each fault a new sysop trips over named on its own line, with
// the file and the cause, FAIL for what stops the door or a change and
// warn for what it runs without; status 1 only with a FAIL line.  Nothing
// on the board is changed by a check, not even a log made.
#include "tests/support/admin_run.h"
#include "tests/support/board_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every file of dir, name to bytes and mode, for "nothing changed".
std::map<std::string, std::string> board_state(const std::string &dir)
{
    std::map<std::string, std::string> all;
    for (const auto &e : fs::directory_iterator(dir)) {
        struct stat st;
        lstat(e.path().c_str(), &st);
        all[e.path().filename().string()] = std::to_string(st.st_mode) + ":" + read_file(e.path().string());
    }
    return all;
}

// The check's line for item, or "" when there is none.
std::string line_of(const AdminRun &r, const std::string &item)
{
    for (const std::string &line : split_lines(r.out))
        if (line.size() > 6 && line.compare(6, item.size() + 1, item + ":") == 0) return line;
    return "";
}

// A DORINFO1.DEF for the operator Sysop, level 255, 60 minutes left,
// written minutes_ago minutes before now.
void write_dorinfo(const std::string &path, int minutes_ago)
{
    std::ofstream(path, std::ios::binary)
        << "Demo Board\r\nSys\r\nOp\r\nCOM0\r\n0\r\n0\r\nSYSOP\r\n\r\nCity\r\n1\r\n255\r\n60\r\n";
    chmod(path.c_str(), 0644);
    struct utimbuf when;
    when.actime = when.modtime = time(nullptr) - 60 * minutes_ago;
    utime(path.c_str(), &when);
}

TEST(AdminCheck, GoodBoardIsAllOk)
{
    TestBoard board;
    write_dorinfo(board.file("DORINFO1.DEF"), 5);
    const auto before = board_state(board.path());
    AdminRun r = run_admin(board.path(), {"check"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> items;
    for (const std::string &line : split_lines(r.out)) {
        EXPECT_EQ(line.rfind("ok    ", 0), 0u) << line;
        items.push_back(line.substr(6, line.find(':') - 6));
    }
    EXPECT_EQ(items, (std::vector<std::string>{"door.cfg", "log", "drop file", "door directory",
                                                "USERS.BBS", "NOEDIT.TXT", "notice base"}))
        << r.out;
    EXPECT_NE(line_of(r, "USERS.BBS").find(board.file("USERS.BBS") + ": 42 records"), std::string::npos)
        << r.out;
    EXPECT_NE(line_of(r, "drop file")
                  .find(board.file("DORINFO1.DEF") + " (DORINFO), written 5 min ago: operator Sysop, "
                                                     "level 255, 60 minutes left"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(board_state(board.path()), before) << "a check changes nothing, makes no log";
}

// Each fault alone on an otherwise good board: its line, its verdict and
// the status.
TEST(AdminCheck, EachFaultNamedOnItsLine)
{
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
             std::ofstream(b.file("USERS.BBS"), std::ios::binary | std::ios::app) << "torn";
         }, "USERS.BBS", "warn", "42 records and 4 bytes of a cut-off one at its end", 0},
        {"an empty user file", [](const TestBoard &b) { fs::resize_file(b.file("USERS.BBS"), 0); },
         "USERS.BBS", "FAIL", "no whole record: the door ends at start", 1},
        {"a read-only user file", [](const TestBoard &b) { chmod(b.file("USERS.BBS").c_str(), 0440); },
         "USERS.BBS", "FAIL", "Permission denied (the door opens it to read and write)", 1},
        {"a protected name in no record", [](const TestBoard &b) {
             write_noedit(b.file("NOEDIT.TXT"), {"Guest", "王芳", "Gust", "", "guest"});
         }, "NOEDIT.TXT", "warn", "4 names, 1 in no record (protecting nobody): \"Gust\"", 0},
        {"no NOEDIT.TXT", [](const TestBoard &b) { fs::remove(b.file("NOEDIT.TXT")); }, "NOEDIT.TXT",
         "warn", "not there: every user's level can be changed", 0},
        {"a NOEDIT.TXT others may write", [](const TestBoard &b) {
             chmod(b.file("NOEDIT.TXT").c_str(), 0666);
         }, "NOEDIT.TXT", "FAIL", "the door does not start: Settings file", 1},
        {"the log a symbolic link", [](const TestBoard &b) {
             fs::create_symlink("/etc/passwd", b.file("ZEVOZIVU.LOG"));
         }, "log", "warn", "ZEVOZIVU.LOG: not a regular file", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestBoard board;
        c.damage(board);
        const auto before = board_state(board.path());
        // Without root's right to override permissions, as the board's user.
        const std::vector<std::string> no_override =
            geteuid() == 0 ? std::vector<std::string>{"/usr/bin/setpriv",
                                                      "--bounding-set=-dac_override,-dac_read_search"}
                           : std::vector<std::string>{};
        AdminRun r = run_admin(board.path(), {"check"}, "C.UTF-8", no_override);
        EXPECT_EQ(r.status, c.status) << r.out;
        const std::string line = line_of(r, c.item);
        EXPECT_EQ(line.rfind(std::string(c.verdict), 0), 0u) << r.out;
        EXPECT_NE(line.find(c.names), std::string::npos) << r.out;
        // Every other item is as good as before.
        for (const std::string &other : split_lines(r.out)) {
            if (other == line) continue;
            EXPECT_EQ(other.rfind("ok    ", 0), 0u) << other;
        }
        EXPECT_EQ(board_state(board.path()), before);
    }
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
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0].rfind("FAIL  door.cfg: the door does not start: Settings file " +
                                 board.file("door.cfg") + " not used",
                             0),
              0u)
        << r.out;
    EXPECT_NE(lines[0].find("chmod go-w " + board.file("door.cfg")), std::string::npos) << r.out;

    TempDir empty;
    r = run_admin(empty.path(), {"check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(line_of(r, "door.cfg"),
              "FAIL  door.cfg: not found in " + empty.path() +
                  ": the door starts with no user file and ends at once");
    EXPECT_EQ(line_of(r, "USERS.BBS"), "FAIL  USERS.BBS: no USERS_BBS_Name in door.cfg");
}

}  // namespace
