// The files of a notice belong to the door alone: each is created
// exclusively and then written and read only through the descriptor that
// created it (never opened again by name, as strace shows), a symbolic link
// planted as TEMPMSG.TMP is replaced, not written through, and whatever
// the umask, no file the door creates can be written by others, while a
// TEMPMSG.TMP or log that is there already keeps its mode.
#include "tests/notice/jam_base_reader.h"
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char STRACE[] = "/usr/bin/strace";
const std::string DOWN = "\x1b[B";
const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string VICTIM_TEXT = "another user's file\n";

mode_t mode_of(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The names in dir that start with "TEMPMSG." other than TEMPMSG.TMP.
std::vector<std::string> private_notice_files(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind("TEMPMSG.", 0) == 0 && name != "TEMPMSG.TMP") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

// Runs umask(mask) for the life of the object, so the door inherits it.
struct Umask {
    mode_t old;
    explicit Umask(mode_t mask) : old(umask(mask)) {}
    ~Umask() { umask(old); }
};

class NoticeFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(write_board(dir.path(), three_user_board())); }

    // Starts the door (program, with args before the door's own), gives
    // 张伟 level 99 with a reason and ends the door.
    void change_level(const std::string &program = ZEVOZIVU_BIN, std::vector<std::string> args = {})
    {
        DoorRun run;
        if (program != ZEVOZIVU_BIN) {
            run.set_program(program);
            args.insert(args.end(), {ZEVOZIVU_BIN});
        }
        args.insert(args.end(), {"-L", "-USERNAME", "Sysop"});
        // A sanitizer build's leak check cannot run under ptrace.
        ASSERT_TRUE(run.start(dir.path(), args, DoorSide::Local, {"ASAN_OPTIONS=detect_leaks=0"}));
        ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
        run.send(DOWN + "\r");
        run.settle(300);
        run.send("99\r");
        run.settle(300);
        run.send("reason\r");
        EXPECT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, "===> OK"); }, 10000))
            << run.screen().dump();
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(10000), 0) << run.errors();
    }
    std::string notice_text() { return read_file(dir.file("TEMPMSG.TMP")); }

    TempDir dir;
};

// strace shows every open of a notice file by name: it must be the one that
// creates it exclusively.  The text posted is the text of TEMPMSG.TMP.
TEST_F(NoticeFiles, OpenedByNameOnlyToCreateThem)
{
    if (access(STRACE, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    const std::string trace = dir.file("trace.log");
    change_level(STRACE, {"-f", "-o", trace, "-e", "trace=open,openat,openat2,creat"});
    std::istringstream lines(read_file(trace));
    int creates = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("TEMPMSG") == std::string::npos) continue;
        EXPECT_NE(line.find("O_EXCL"), std::string::npos) << line;
        creates++;
    }
    if (creates == 0) GTEST_SKIP() << "strace cannot trace here: " << read_file(trace).substr(0, 200);
    EXPECT_EQ(creates, 1) << "one file, posted from and then put in place as TEMPMSG.TMP";
    const std::string text = notice_text();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(read_jam_base(dir.file("NOTICES")).at(0).text, jam_text_of_notice_file(text));
    EXPECT_TRUE(private_notice_files(dir.path()).empty());
}

// A symbolic link as TEMPMSG.TMP: the file it points at keeps its bytes,
// and TEMPMSG.TMP becomes the door's own file with the notice.
TEST_F(NoticeFiles, SymlinkAsTheNoticeFileIsReplaced)
{
    const std::string victim = dir.file("victim.txt");
    std::ofstream(victim) << VICTIM_TEXT;
    ASSERT_EQ(symlink(victim.c_str(), dir.file("TEMPMSG.TMP").c_str()), 0);
    change_level();
    EXPECT_EQ(read_file(victim), VICTIM_TEXT);
    EXPECT_TRUE(S_ISREG(mode_of(dir.file("TEMPMSG.TMP"))));
    EXPECT_NE(notice_text().find("reason"), std::string::npos);
    EXPECT_EQ(read_jam_base(dir.file("NOTICES")).at(0).text, jam_text_of_notice_file(notice_text()));
}

TEST_F(NoticeFiles, CreatedWithoutWriteForOthersUnderAnyUmask)
{
    {
        Umask open_to_all(0);
        change_level();
    }
    EXPECT_EQ(mode_of(dir.file("TEMPMSG.TMP")) & 0777, 0600u);
    EXPECT_EQ(mode_of(dir.file("ZEVOZIVU.LOG")) & 0777, 0640u);
    EXPECT_TRUE(private_notice_files(dir.path()).empty());
}

TEST_F(NoticeFiles, FilesThereAlreadyKeepTheirModes)
{
    std::ofstream(dir.file("TEMPMSG.TMP")) << "old notice";
    std::ofstream(dir.file("ZEVOZIVU.LOG")) << "";
    ASSERT_EQ(chmod(dir.file("TEMPMSG.TMP").c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.file("ZEVOZIVU.LOG").c_str(), 0604), 0);
    change_level();
    EXPECT_EQ(mode_of(dir.file("TEMPMSG.TMP")) & 0777, 0644u);
    EXPECT_EQ(mode_of(dir.file("ZEVOZIVU.LOG")) & 0777, 0604u);
    EXPECT_NE(notice_text().find("reason"), std::string::npos);
}

}  // namespace
