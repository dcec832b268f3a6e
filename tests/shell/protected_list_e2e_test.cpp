// NOEDIT.TXT as a new sysop and a hostile local user leave it, each case
// driven through the door (Enter on the listed user Tom, on another user
// 张伟 and, where the list protects everyone, on the operator's own record)
// and through zevozivu-admin check, both run as the board's user would run
// them (root's right to override file permissions dropped).  A list that is
// there but cannot be read protects everyone: every Enter is refused at
// once, before the level is asked, with a fixed text on row 22, the start
// names the file and the cause in the log and on the console once, and
// check says FAIL.  A list in any case, beside door.cfg or in UTF-16 with
// its mark is read; none protects nobody.  The door's start line and
// check's line are the same words.
#include "tests/support/admin_run.h"
#include "tests/support/board_fixture.h"
#include "tests/support/other_user.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string DOWN = "\x1b[B", UP = "\x1b[A";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string PROTECTED = "< 不 能 修 改 >";
const std::string REFUSED = "===> 名单不能读, 级别未改";
const std::string LEVEL_PROMPT = "新的级别数";
const char DANGLING_TARGET[] = "/nonexistent/zevozivu/NOEDIT.TXT";

void write_bytes(const std::string &path, const std::string &bytes, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), mode);
}

enum Kind { READ, UNREADABLE, NONE };

struct Row {
    const char *what;
    const char *file;                  // the list's name on disk, "" for none
    void (*make)(const std::string &path);
    bool from_node;                    // started in the node directory with -C door/door.cfg
    bool needs_root;
    Kind kind;
    const char *words;                 // READ: how it reads; UNREADABLE: the cause
};

const Row ROWS[] = {
    {"another user's list of mode 0600", "NOEDIT.TXT",
     [](const std::string &p) {
         write_bytes(p, "Tom\r\n", 0600);
         EXPECT_EQ(chown(p.c_str(), OTHER_USER_UID, OTHER_USER_GID), 0);
     },
     false, true, UNREADABLE, "Permission denied"},
    {"a symbolic link to nothing", "NOEDIT.TXT",
     [](const std::string &p) { EXPECT_EQ(symlink(DANGLING_TARGET, p.c_str()), 0); }, false, false, UNREADABLE,
     "a symbolic link to /nonexistent/zevozivu/NOEDIT.TXT, which is not there"},
    {"mode 0200", "NOEDIT.TXT", [](const std::string &p) { write_bytes(p, "Tom\r\n", 0200); }, false, false,
     UNREADABLE, "Permission denied"},
    {"noedit.txt copied from a DOS board", "noedit.txt", [](const std::string &p) { write_bytes(p, "Tom\r\n"); },
     false, false, READ, "read as GB2312, 1 name"},
    {"beside door.cfg, started from the node directory with -C", "NOEDIT.TXT",
     [](const std::string &p) { write_bytes(p, "Tom\r\n"); }, true, false, READ, "read as GB2312, 1 name"},
    {"a directory", "NOEDIT.TXT", [](const std::string &p) { EXPECT_EQ(mkdir(p.c_str(), 0755), 0); }, false, false,
     UNREADABLE, "a directory, not a file"},
    {"bytes of neither GB2312 nor UTF-8", "NOEDIT.TXT",
     [](const std::string &p) { write_bytes(p, "Tom\r\n\x80\x80\r\n"); }, false, false, UNREADABLE,
     "byte 0x80 at offset 5 is neither GB2312 nor UTF-8"},
    {"UTF-16LE with its mark", "NOEDIT.TXT",
     [](const std::string &p) { write_bytes(p, std::string("\xFF\xFET\0o\0m\0\r\0\n\0", 12)); }, false, false, READ,
     "read as UTF-16LE, 1 name"},
    {"UTF-16 without its mark", "NOEDIT.TXT",
     [](const std::string &p) { write_bytes(p, std::string("T\0o\0m\0\r\0\n\0", 10)); }, false, false, UNREADABLE,
     "a NUL byte at offset 1: no text (UTF-16 without a byte-order mark?)"},
    {"no list", "", nullptr, false, false, NONE, ""},
    {"no list in either directory, started with -C", "", nullptr, true, false, NONE, ""},
};

void PrintTo(const Row &r, std::ostream *os) { *os << r.what; }

class ProtectedList : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        const std::string missing = without_file_rights_missing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        if (GetParam().needs_root && geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
        door = root.file("door");
        node = root.file("node");
        ASSERT_EQ(mkdir(door.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(node.c_str(), 0755), 0);
        ASSERT_TRUE(write_board(door, three_user_board()));
        ASSERT_EQ(unlink((door + "/NOEDIT.TXT").c_str()), 0);
        // Paths that hold from any directory, for a start in the node's.
        ASSERT_TRUE(write_door_cfg(door + "/door.cfg", door + "/USERS.BBS", door + "/NOTICES", kDemoOrigin,
                                   kDemoAddress));
        if (GetParam().make) GetParam().make(door + "/" + GetParam().file);
        start_dir = GetParam().from_node ? node : door;
    }
    void TearDown() override { chmod((door + "/NOEDIT.TXT").c_str(), 0644); }

    // The words the door's start and check both give of the list.
    std::string description() const
    {
        const Row &r = GetParam();
        const std::string place = r.from_node ? "door.cfg's directory" : "the door's directory";
        const std::string list = door + "/" + r.file + " (" + place + ")";
        if (r.kind == READ) return list + " " + r.words;
        if (r.kind == UNREADABLE) return list + " cannot be read: " + r.words + ": nobody's level can be changed";
        return "no NOEDIT.TXT in " + start_dir + " (the door's directory)" +
               (r.from_node ? " nor in " + door + " (door.cfg's directory)" : "") +
               ": every user's level can be changed";
    }
    std::vector<std::string> options() const
    {
        if (!GetParam().from_node) return {};
        return {"-C", door + "/door.cfg"};
    }
    std::vector<std::string> log() const { return log_entries(start_dir + "/ZEVOZIVU.LOG"); }
    bool logged(const std::string &entry) const
    {
        for (const std::string &e : log())
            if (e == entry) return true;
        return false;
    }
    uint16_t level(const std::string &name) const
    {
        uint16_t security = 0;
        EXPECT_TRUE(read_user_security(door + "/USERS.BBS", name, &security));
        return security;
    }
    // Enter after moves; true when the change is refused before the level
    // is asked (the audit line for name written, the text on row 22).
    bool refused_at_enter(const std::string &moves, const std::string &name)
    {
        const std::string audit = "Level of " + name + " not changed: protected list not readable, " + door + "/" +
                                  GetParam().file + ": " + GetParam().words;
        run.send(moves + "\r");
        const bool refused = run.wait_until([&] { return logged(audit); }) &&
                             run.wait_until([&] { return run.screen().row_contains(22, REFUSED); });
        run.settle(2300);   // the refusal's pause, keys typed meanwhile dropped
        EXPECT_FALSE(run.screen().contains(LEVEL_PROMPT)) << run.screen().dump();
        return refused;
    }
    TempDir root;
    std::string door, node, start_dir;
    DoorRun run;
};

TEST_P(ProtectedList, DoorAndCheckAgree)
{
    const Row &r = GetParam();

    // check first: it changes nothing, so the door meets the same board.
    std::vector<std::string> args = options();
    args.push_back("check");
    const AdminRun check =
        run_admin(start_dir, args, "C.UTF-8",
                  geteuid() == 0 ? std::vector<std::string>{"/usr/bin/setpriv",
                                                            "--bounding-set=-dac_override,-dac_read_search"}
                                 : std::vector<std::string>{});
    const char *verdict = r.kind == READ ? "ok    " : r.kind == NONE ? "warn  " : "FAIL  ";
    const std::string check_line =
        verdict + std::string("NOEDIT.TXT: ") + description() + (r.kind == READ ? ", each a user's" : "");
    EXPECT_NE(("\n" + check.out).find("\n" + check_line + "\n"), std::string::npos) << check.out << check.err;
    EXPECT_EQ(check.status, r.kind == UNREADABLE ? 1 : 0) << check.out;

    const std::string users_before = read_file(door + "/USERS.BBS");
    std::vector<std::string> door_args = args_without_file_rights(run, DoorSide::Local);
    for (const std::string &o : options()) door_args.push_back(o);
    ASSERT_TRUE(run.start(start_dir, door_args, DoorSide::Local));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump() << run.errors();
    run.settle(300);

    // The start's line, once, in the same words as check's.
    const std::string start_line = "Protected list: " + description();
    int lines = 0;
    for (const std::string &e : log()) lines += e.rfind("Protected list", 0) == 0;
    EXPECT_EQ(lines, 1) << read_file(start_dir + "/ZEVOZIVU.LOG");
    EXPECT_TRUE(logged(start_line)) << read_file(start_dir + "/ZEVOZIVU.LOG");
    // On the console only when the list protects everyone.
    EXPECT_EQ(run.screen().row_contains(23, "Protected list: " + door), r.kind == UNREADABLE)
        << run.screen().dump();

    if (r.kind == UNREADABLE) {
        EXPECT_TRUE(refused_at_enter(DOWN + DOWN, "Tom")) << run.screen().dump();
        EXPECT_TRUE(refused_at_enter(UP, "张伟")) << run.screen().dump();
        EXPECT_TRUE(refused_at_enter(UP, "Sysop")) << "the list may name the operator too";
    } else {
        // Tom: protected when a list was read, changed when there is none.
        run.send(DOWN + DOWN + "\r");
        if (r.kind == READ) {
            EXPECT_TRUE(run.wait_for_text(PROTECTED)) << run.screen().dump();
            EXPECT_TRUE(logged("Level of Tom not changed: protected user"));
            run.settle(2300);
        } else {
            ASSERT_TRUE(run.wait_for_text(LEVEL_PROMPT)) << run.screen().dump();
            run.send("20\r");
            run.settle(300);
            run.send("x\r");
            EXPECT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, "===> OK"); }))
                << run.screen().dump();
            run.settle(300);
        }
        // 张伟, whom no list names: changed.
        run.send(UP + "\r");
        ASSERT_TRUE(run.wait_for_text(LEVEL_PROMPT)) << run.screen().dump();
        run.send("60\r");
        run.settle(300);
        run.send("x\r");
        EXPECT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, "===> OK"); })) << run.screen().dump();
        run.settle(300);
    }
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0) << run.errors();

    if (r.kind == UNREADABLE) {
        EXPECT_EQ(read_file(door + "/USERS.BBS"), users_before) << "nobody's level changed";
        EXPECT_EQ(read_file(door + "/NOTICES.jdx"), "") << "nothing posted";
    } else {
        EXPECT_EQ(level("Tom"), r.kind == READ ? 10 : 20);
        EXPECT_EQ(level("张伟"), 60);
        EXPECT_EQ(level("Sysop"), 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, ProtectedList, ::testing::ValuesIn(ROWS));

// The caller's side of a list that protects everyone, from the table and
// from the search: the fixed text on row 22, never the board's paths; the
// board's kept standard output gets the start's note.
TEST(ProtectedListCaller, SeesTheRefusalButNoPath)
{
    TempDir dir;
    ASSERT_TRUE(write_board(dir.path(), three_user_board()));
    ASSERT_EQ(unlink(dir.file("NOEDIT.TXT").c_str()), 0);
    ASSERT_EQ(symlink(DANGLING_TARGET, dir.file("NOEDIT.TXT").c_str()), 0);
    DoorRun run;
    run.set_stdout_file(dir.file("stdout.txt"));
    ASSERT_TRUE(run.start(dir.path(), {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"}, DoorSide::Caller));
    ASSERT_TRUE(run.wait_for_text(MENU)) << run.screen().dump();
    run.send(DOWN + "\r");
    EXPECT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, REFUSED); })) << run.screen().dump();
    run.settle(2300);
    EXPECT_FALSE(run.screen().contains(LEVEL_PROMPT));
    const std::string audit = "Level of Tom not changed: protected list not readable, " + dir.file("NOEDIT.TXT") +
                              ": a symbolic link to " + DANGLING_TARGET + ", which is not there";
    run.send("*");
    run.settle(300);
    run.send("Tom\r");
    EXPECT_TRUE(run.wait_until([&] { return log_has_entry(dir.file("ZEVOZIVU.LOG"), audit); }))
        << run.screen().dump();
    run.settle(2300);
    EXPECT_FALSE(run.screen().contains(LEVEL_PROMPT)) << run.screen().dump();
    EXPECT_FALSE(run.screen().contains("Protected list")) << run.screen().dump();
    EXPECT_EQ(run.output().find(dir.path()), std::string::npos) << "the caller never sees the board's paths";
    run.send("\x1b");
    EXPECT_EQ(run.wait_exit(), 0);
    const std::string note = "Protected list: " + dir.file("NOEDIT.TXT") +
                             " (the door's directory) cannot be read: a symbolic link to " + DANGLING_TARGET +
                             ", which is not there: nobody's level can be changed";
    EXPECT_NE(read_file(dir.file("stdout.txt")).find(note + "\n"), std::string::npos)
        << read_file(dir.file("stdout.txt"));
}

}  // namespace
