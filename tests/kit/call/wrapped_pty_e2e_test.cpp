// A wrapper that relays the caller's pty is no local console.  script -c
// and su --pty copy the caller's pty into one of their own and make that
// the door's controlling terminal; with the caller's pty named as the line
// (DOOR_SERIAL=/dev/pts/N), the caller's bytes reach the door both on the
// line and, relayed, on its controlling terminal.  The call then has no
// local console: every sysop key the caller sends, ESC j again and again
// among them, does nothing (no shell runs, no chat, no hang-up), and no
// local screen is drawn into the wrapper's pty.  (Which of the two readers
// of the caller's pty gets a byte is the wrapper's race, so the test does
// not count on the door getting any given key.)
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string SEARCH_PROMPT = "请输入要找用户ID:";
const std::string CHAT_TITLE = "【 系统管理员与您交谈 】";
const std::string CONSOLE_TAKE_OVER = "\x1b[?1049h";
constexpr int SHELL_TRIES = 5;
// Tries at sending a key that the door, not the wrapper, is to read, and
// how long each waits for the door's answer.  Of two processes polling the
// pty the one that polled last is woken first; the wrapper polls again
// after every byte it relays, while an idle door sleeps in one poll until
// the next thing due, so the door wins the race now and then rather than
// most times: many short tries, 10 seconds in all as before.
constexpr int RETRIES = 100;
constexpr int TRY_MS = 100;

struct Wrapper {
    const char *name;
    const char *program;   // must be installed
    bool needs_root;
    // The shell command that starts the wrapper; $LINE is the caller's pty
    // and DOOR the command that starts the door inside it.
    const char *command;
};

const Wrapper WRAPPERS[] = {
    {"ScriptC", "/usr/bin/script", false, "exec script -qec \"$DOOR\" /dev/null"},
    {"SuPty", "/usr/bin/su", true, "exec su --pty -s /bin/sh root -c \"$DOOR\""},
};

void PrintTo(const Wrapper &w, std::ostream *os) { *os << w.name; }

class WrappedPty : public ::testing::TestWithParam<Wrapper> {
protected:
    TestBoard board;
    DoorRun run;

    std::string mark() const { return board.file("shell_ran"); }

    void start()
    {
        const Wrapper &w = GetParam();
        if (access(w.program, X_OK) != 0) GTEST_SKIP() << w.program << " is not installed";
        if (w.needs_root && geteuid() != 0) GTEST_SKIP() << w.name << " without a password needs root";
        const std::string shell = board.file("shell.sh");
        std::ofstream(shell, std::ios::binary) << "#!/bin/sh\ntouch '" << mark() << "'\n";
        chmod(shell.c_str(), 0755);
        // The wrappers run their command with $SHELL, so the sysop's shell
        // is set inside, for the door alone.
        const std::string door = std::string("SHELL=") + shell + " DOOR_SERIAL=$LINE exec " + ZEVOZIVU_BIN +
                                 " -B 38400 -P 0 -USERNAME Sysop";
        run.set_program("/bin/sh");
        ASSERT_TRUE(run.start(board.path(), {"-c", std::string("export LINE=$(tty); DOOR='") + door + "'; " + w.command},
                              DoorSide::CallerPty, {"SHELL=/bin/sh"}));
        ASSERT_TRUE(run.wait_for_text(MENU, 10000)) << run.screen().dump() << run.errors();
        run.settle(300);
    }
    bool prompt_shown() const { return run.screen().contains(SEARCH_PROMPT); }
    // ESC and a letter in the search prompt, where an ESC that reaches the
    // door only cancels the prompt (in the main screen it would leave the
    // door).  The wrapper reads the caller's pty too and either of them
    // may take any byte, so the prompt is asked for until it shows, and
    // cancelled until it goes.
    void send_in_prompt(char letter)
    {
        for (int i = 0; i < RETRIES && !prompt_shown(); i++) {
            run.send("*");
            run.wait_until([&] { return prompt_shown(); }, TRY_MS);
        }
        ASSERT_TRUE(prompt_shown()) << run.screen().dump();
        run.send(std::string("\x1b") + letter);
        run.settle(300);
        for (int i = 0; i < RETRIES && prompt_shown(); i++) {
            run.send("\x1b");
            run.wait_until([&] { return !prompt_shown(); }, TRY_MS);
        }
        ASSERT_FALSE(prompt_shown()) << run.screen().dump();
    }
};

TEST_P(WrappedPty, CallersSysopKeysDoNothing)
{
    start();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char *letter = "ckld"; *letter; ++letter) {
        SCOPED_TRACE(std::string("ESC ") + *letter);
        send_in_prompt(*letter);
        ASSERT_EQ(run.wait_exit(0), -1) << "the caller's key ended the call";
    }
    for (int i = 0; i < SHELL_TRIES; i++) {
        SCOPED_TRACE("ESC j, try " + std::to_string(i + 1));
        send_in_prompt('j');
        ASSERT_EQ(run.wait_exit(0), -1) << "the caller's key ended the call";
        EXPECT_EQ(access(mark().c_str(), F_OK), -1) << "the caller's ESC j ran the sysop's shell";
    }
    EXPECT_TRUE(run.screen().contains(MENU)) << run.screen().dump();
    EXPECT_EQ(run.output().find(CHAT_TITLE), std::string::npos);
    EXPECT_EQ(run.output().find(CONSOLE_TAKE_OVER), std::string::npos)
        << "the door drew a local screen into the wrapper's pty";
    // The caller hangs up: the line's carrier is gone and the call ends.
    run.hang_up();
    EXPECT_NE(run.wait_exit(5000), -1) << run.errors();
    EXPECT_EQ(access(mark().c_str(), F_OK), -1);
}

INSTANTIATE_TEST_SUITE_P(Wrappers, WrappedPty, ::testing::ValuesIn(WRAPPERS),
                         [](const ::testing::TestParamInfo<Wrapper> &info) { return info.param.name; });

}  // namespace
