// The pty harness, first with /bin/sh scripts standing in for the door (so
// that what the door is given can be checked exactly), then with the door
// itself: started on the local console and as a caller on a pty line, in a
// directory without door.cfg, where it can only show its user-file message
// and end after a key.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

namespace {

// What a local door sees: the pty as its terminal, 80x25, stdin and stdout on
// it, the GB2312 locale, and keys typed on the console.
TEST(HarnessShell, LocalSideIsTheControllingTerminal)
{
    TempDir dir;
    DoorRun run;
    run.set_program("/bin/sh");
    ASSERT_TRUE(run.start(dir.path(),
                          {"-c", "stty size; tty; [ -t 1 ] && echo out-tty; pwd;"
                                 " echo \"LANG=$LANG ALL=${LC_ALL-unset} LINE=${DOOR_SERIAL-unset}\";"
                                 " read x; echo \"got:$x\"; exit 3"},
                          DoorSide::Local, {"LC_ALL=C"}));
    ASSERT_TRUE(run.wait_until([&] { return run.output().find("unset") != std::string::npos; }))
        << run.output();
    run.send("abc\r");
    EXPECT_EQ(run.wait_exit(), 3);
    const std::string &out = run.output();
    EXPECT_NE(out.find("25 80"), std::string::npos) << out;
    EXPECT_NE(out.find("/dev/pts/"), std::string::npos) << out;
    EXPECT_NE(out.find("out-tty"), std::string::npos) << out;
    EXPECT_NE(out.find(dir.path()), std::string::npos) << out;
    // Extra entries replace the harness's own; inherited line settings never leak.
    EXPECT_NE(out.find("LANG=zh_CN.GB2312 ALL=C LINE=unset"), std::string::npos) << out;
    EXPECT_NE(out.find("got:abc"), std::string::npos) << out;
}

// What a caller's door sees: no terminal of its own, standard output going
// nowhere, and a raw line at DOOR_SERIAL whose other end is the test.
TEST(HarnessShell, CallerSideIsTheLineOnly)
{
    TempDir dir;
    DoorRun run;
    run.set_program("/bin/sh");
    ASSERT_TRUE(run.start(dir.path(),
                          {"-c", "if (exec 4</dev/tty) 2>/dev/null; then r=ctty; else r=no-ctty; fi;"
                                 " [ -t 1 ] && r=\"$r out-tty\"; echo hidden;"
                                 " exec 3<>\"$DOOR_SERIAL\"; printf '%s\\r\\n' \"$r\" >&3;"
                                 " IFS= read -r x <&3; printf 'got:%s\\r\\n' \"$x\" >&3; exit 5"},
                          DoorSide::Caller));
    EXPECT_EQ(run.line_path().rfind("/dev/pts/", 0), 0u) << run.line_path();
    ASSERT_TRUE(run.wait_for_text("no-ctty")) << run.output();
    run.send("hello\n");
    EXPECT_EQ(run.wait_exit(), 5);
    EXPECT_TRUE(run.screen().contains("got:hello")) << run.screen().dump();
    EXPECT_EQ(run.output().find("out-tty"), std::string::npos);
    EXPECT_EQ(run.output().find("hidden"), std::string::npos) << "stdout must not reach the line";
}

// Dropping the line ends the reader on the other side, as lost carrier does.
TEST(HarnessShell, HangUpEndsTheLine)
{
    TempDir dir;
    DoorRun run;
    run.set_program("/bin/sh");
    ASSERT_TRUE(run.start(dir.path(),
                          {"-c", "trap '' HUP; exec 3<>\"$DOOR_SERIAL\"; printf 'ready\\r\\n' >&3;"
                                 " cat <&3 >/dev/null; exit 7"},
                          DoorSide::Caller));
    ASSERT_TRUE(run.wait_for_text("ready"));
    run.hang_up();
    EXPECT_EQ(run.wait_exit(), 7);
}

// A door that hangs must not hang the test: the wait is bounded, and the
// run kills and reaps the process when it goes out of scope.
TEST(HarnessShell, BoundedWaitAndKillOnScopeExit)
{
    TempDir dir;
    pid_t pid;
    {
        DoorRun run;
        run.set_program("/bin/sh");
        ASSERT_TRUE(run.start(dir.path(), {"-c", "echo started; exec sleep 60"}, DoorSide::Local));
        pid = run.pid();
        long long t0 = monotonic_ms();
        EXPECT_EQ(run.wait_exit(300), -1);
        EXPECT_LT(monotonic_ms() - t0, 3000);
        EXPECT_FALSE(run.wait_for_text("never shown", 100));
    }
    EXPECT_EQ(kill(pid, 0), -1) << "the door process is still there";
    EXPECT_EQ(errno, ESRCH);
}

// A signal that ends the door is told apart from a time-out, and what the
// door wrote to standard error is kept for the failure message.
TEST(HarnessShell, SignalStatusAndStandardError)
{
    TempDir dir;
    DoorRun run;
    run.set_program("/bin/sh");
    ASSERT_TRUE(run.start(dir.path(), {"-c", "echo oops >&2; kill -SEGV $$"}, DoorSide::Caller));
    EXPECT_EQ(run.wait_exit(), 128 + SIGSEGV);
    EXPECT_EQ(run.errors(), "oops\n");
}

TEST(TempDirectory, RemovedWithItsContents)
{
    std::string path;
    {
        TempDir dir;
        path = dir.path();
        ASSERT_FALSE(path.empty());
        ASSERT_TRUE(write_board(path, demo_users()));
        EXPECT_FALSE(read_file(dir.file("door.cfg")).empty());
    }
    EXPECT_TRUE(read_file(path + "/door.cfg").empty());
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// With /tmp read-only (a mount namespace of its own, in a child) mkdtemp
// fails: the test using the directory fails, and its files go nowhere, not
// to the root directory.  Skips where no mount namespace can be made.
bool read_only_tmp(void)
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", "/tmp", "tmpfs", MS_RDONLY, nullptr) == 0;
}

TEST(TempDirectory, FailsTheTestWhenItCannotBeMade)
{
    const pid_t probe = fork();
    if (probe == 0) _exit(read_only_tmp() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(probe, &status, 0), probe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EXIT(
        {
            if (!read_only_tmp()) _exit(2);
            EXPECT_NONFATAL_FAILURE(
                {
                    TempDir dir;
                    std::ofstream(dir.file("stray")) << "x";
                },
                "cannot make a temporary directory");
            _exit(::testing::Test::HasFailure() || access("/stray", F_OK) == 0 ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The door in a directory without door.cfg: the user-file path stays empty,
// so the door shows its open-failure message and ends after any key.  This
// checks that the harness drives the real door on both sides.
struct SideCase {
    const char *label;
    DoorSide side;
    std::vector<std::string> args;
};

TEST(HarnessDoor, NoConfigurationShowsTheUserFileMessageAndEndsAfterAKey)
{
    const SideCase cases[] = {
        {"local console", DoorSide::Local, {"-L", "-USERNAME", "Sysop"}},
        {"caller's line", DoorSide::Caller, {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"}},
    };
    for (const SideCase &c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        DoorRun run;
        ASSERT_TRUE(run.start(dir.path(), c.args, c.side));
        EXPECT_TRUE(run.wait_for_text("不能找到 或 不能打开该文件 ..."))
            << run.screen().dump() << run.errors();
        EXPECT_EQ(run.wait_exit(300), -1) << "the door must wait for a key";
        run.send(" ");
        EXPECT_NE(run.wait_exit(), -1) << run.errors();
    }
}

// What ./demo does: mkboard writes the board, and the door started there
// locally as Sysop finds every file through the demo's door.cfg.
TEST(Mkboard, BoardRunsTheDoor)
{
    TempDir dir;
    std::string board = dir.file("demo");
    ASSERT_EQ(system((std::string(MKBOARD_BIN) + " demo " + board).c_str()), 0);
    DoorRun run;
    ASSERT_TRUE(run.start(board, {"-L", "-USERNAME", "Sysop"}, DoorSide::Local));
    EXPECT_TRUE(run.wait_for_text("执法者：Sysop")) << run.screen().dump() << run.errors();
    EXPECT_TRUE(run.wait_until([&] { return run.screen().row_contains(3, "Sysop"); }))
        << run.screen().dump();
    EXPECT_TRUE(run.screen().row_contains(4, "张伟")) << run.screen().dump();
    run.send("\x1b");
    EXPECT_NE(run.wait_exit(), -1);
}

TEST(Mkboard, RejectsBadArguments)
{
    for (const char *args : {"", " demo", " users /dev/null x", " users /dev/null 12k", " other x"})
        EXPECT_EQ(WEXITSTATUS(system((std::string(MKBOARD_BIN) + args + " 2>/dev/null").c_str())), 2)
            << args;
}

}  // namespace
