// The sysop's chat, shell and keyboard-off keys in a call as a board runs
// it: the door on a test board with its local console on one pty and the
// caller on a second, each side's screen read into its own terminal model.
// After a chat or a shell the door's screen must be back byte for byte on
// both sides and the door must go on with its keys.
#include "tests/support/board_fixture.h"
#include "tests/support/caller_line.h"
#include "tests/support/pty_harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string MENU = "菜 单：[<-]上页  [->]下页  [回车]修改  [ESC]退出  [*]找改";
const std::string CHAT_TITLE = "【 系统管理员与您交谈 】";
const std::string STEPPED_OUT = "系统管理员暂时离开，请稍候……";
const std::string ALT_C = "\x1b" "c", ALT_J = "\x1b" "j", ALT_K = "\x1b" "k";
const std::string DOWN = "\x1b[B";
constexpr uint8_t SYSOP_COLOUR = 0x0C, CALLER_COLOUR = 0x0F;   // the defaults

// A remote call on COM1 at 38400 with ANSI, the operator SYSOP.
const char DORINFO[] = "Demo Board\r\nDICK\r\nDENNISON\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
                       "SYSOP\r\n\r\nSOMEWHERE\r\n1\r\n100\r\n45\r\n";

// Waits until the shell has started, then until the file "go" appears.
const char WAITING_SHELL[] = "#!/bin/sh\npwd > shell_cwd.txt\nwhile [ ! -f go ]; do sleep 0.05; done\n";

// Rows of a screen as bytes and attributes, with the cursor: equal strings
// are equal screens.
std::string picture(const TermModel &s, int last_row)
{
    std::string p;
    for (int row = 1; row <= last_row; row++)
        for (int col = 1; col <= 80; col++) {
            p += static_cast<char>(s.cell(row, col).ch);
            p += static_cast<char>(s.cell(row, col).attr);
        }
    return p + "@" + std::to_string(s.cursor_row()) + "," + std::to_string(s.cursor_col());
}

struct Screens {
    std::string local, caller;
    bool operator==(const Screens &) const = default;
};

class SysopKeys : public ::testing::Test {
protected:
    TestBoard board;
    CallerLine caller;
    DoorRun run;

    // side: DoorSide::Local, the sysop's terminal named with -SYSOPCONSOLE,
    // or DoorSide::CallerPty, named by door.cfg or not at all.
    void start(const std::vector<std::string> &env = {}, DoorSide side = DoorSide::Local)
    {
        ASSERT_TRUE(caller.ok());
        std::ofstream(board.file("DORINFO1.DEF"), std::ios::binary) << DORINFO;
        std::vector<std::string> all = env;
        all.push_back(caller.env());
        ASSERT_TRUE(run.start(board.path(), {}, side, all));
        const bool console = side == DoorSide::Local;
        ASSERT_TRUE(wait([&] { return (!console || run.screen().contains(MENU)) && caller.screen().contains(MENU); }))
            << run.screen().dump() << caller.screen().dump();
        settle();
    }
    void start_with_shell(const char *script)
    {
        const std::string path = board.file("sysop_shell.sh");
        std::ofstream(path, std::ios::binary) << script;
        chmod(path.c_str(), 0755);
        start({"SHELL=" + path});
    }
    // Reads both sides until pred holds.
    template <class Pred> bool wait(Pred pred, int timeout_ms = 5000)
    {
        return run.wait_until([&] { caller.pump(); return pred(); }, timeout_ms);
    }
    // Reads both sides for a while, so that what the door sends has arrived.
    void settle(int ms = 400)
    {
        wait([] { return false; }, ms);
    }
    // The door's rows on the local console (the status line below them
    // follows the clock) and the caller's whole screen.
    Screens screens() { return {picture(run.screen(), 23), picture(caller.screen(), 25)}; }
    bool screens_are(const Screens &s)
    {
        return wait([&] { return screens() == s; });
    }
    // A lone ESC from the local keyboard: the rest of an Alt key must not follow.
    void local_esc()
    {
        run.send("\x1b");
        settle(300);
    }
    std::string log() { return read_file(board.file("ZEVOZIVU.LOG")); }
    // The log's entry texts, in order.
    std::vector<std::string> log_entries()
    {
        std::vector<std::string> entries;
        const std::string text = log();
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            // The kit's entries: the door's line on its protected list left out.
            if (text.compare(at, 1, ">") == 0 && text.compare(at + 12, 15, "Protected list:") != 0)
                entries.push_back(text.substr(at + 12, end - at - 12));
        return entries;
    }
    // Alt+J, and the wait until the shell runs.
    void enter_shell()
    {
        run.send(ALT_J);
        ASSERT_TRUE(wait([&] { return access(board.file("shell_cwd.txt").c_str(), F_OK) == 0; })) << run.errors();
    }
    // After a chat or shell the door goes on waiting for its key (the
    // caller moves the bar), ends normally, and the log holds the two
    // entries between the call's own.
    void goes_on_and_logged(const Screens &door, const char *first, const char *second)
    {
        caller.send(DOWN);
        EXPECT_TRUE(wait([&] { return !(screens() == door); })) << caller.screen().dump();
        local_esc();
        EXPECT_EQ(run.wait_exit(5000), 0) << run.errors();
        const std::vector<std::string> entries = log_entries();
        ASSERT_EQ(entries.size(), 5u) << log();
        EXPECT_EQ(entries[1].rfind("Drop file ./DORINFO1.DEF read (DORINFO), written ", 0), 0u) << entries[1];
        EXPECT_EQ(entries[2], first);
        EXPECT_EQ(entries[3], second);
        EXPECT_EQ(entries[4], "Exiting door");
    }
    // Typing of one side, given time to arrive before the other side types.
    void sysop_types(const std::string &text)
    {
        run.send(text);
        settle(200);
    }
    void caller_types(const std::string &text)
    {
        caller.send(text);
        settle(200);
    }
};

/* ==== Chat ==== */

TEST_F(SysopKeys, ChatWrapsWholeCharactersAndGivesTheDoorsScreenBack)
{
    start();
    const Screens door = screens();

    run.send(ALT_C);
    ASSERT_TRUE(wait([&] { return run.screen().contains(CHAT_TITLE) && caller.screen().contains(CHAT_TITLE); }))
        << caller.screen().dump();

    // Row 3: both sides on one line, each in its colour.
    sysop_types("Hello 你好 ");
    caller_types("Hi 世界\r");
    // Row 4: 79 columns, so the Chinese character goes whole to row 5.
    sysop_types(std::string(79, 'x') + "中\r");
    // Row 6: the caller's last word moves down at column 80.
    caller_types(std::string("word word word word word word word word word word word word word word word ") +
                 "wrapped\r");
    // Row 8: a character that ends exactly at column 80, the next on row 9.
    sysop_types(std::string(78, 'y') + "汉字");
    // Row 9: Backspace takes the whole character back, on either side.
    sysop_types("好\x7f!");
    caller_types(" ab\bc");
    // The caller's ESC does not end the chat.
    caller_types("\x1b");
    settle(300);

    for (const TermModel *s : {&run.screen(), &caller.screen()}) {
        const std::string who = s == &run.screen() ? "local\n" : "caller\n";
        EXPECT_EQ(s->text(3).substr(0, 20), "Hello 你好 Hi 世界  ") << who << s->dump();
        EXPECT_EQ(s->cell(3, 1).attr, SYSOP_COLOUR) << who;
        EXPECT_EQ(s->cell(3, 12).attr, CALLER_COLOUR) << who;
        EXPECT_EQ(s->text(4), std::string(79, 'x') + " ") << who << s->dump();
        EXPECT_EQ(s->text(5, 1, 3), "中 ") << who << s->dump();
        EXPECT_EQ(s->text(6), "word word word word word word word word word word word word word word word" +
                                  std::string(6, ' '))
            << who << s->dump();
        EXPECT_EQ(s->text(7, 1, 8), "wrapped ") << who << s->dump();
        EXPECT_EQ(s->text(8), std::string(78, 'y') + "汉") << who << s->dump();
        EXPECT_EQ(s->text(9, 1, 8), "字! ac  ") << who << s->dump();
        EXPECT_EQ(s->cell(9, 6).attr, CALLER_COLOUR) << who;
        EXPECT_TRUE(s->contains(CHAT_TITLE)) << who << s->dump();
    }

    local_esc();
    EXPECT_TRUE(screens_are(door)) << run.screen().dump() << caller.screen().dump();

    goes_on_and_logged(door, "Entering sysop chat mode", "Terminating sysop chat mode");
}

/* ==== Shell ==== */

TEST_F(SysopKeys, ShellRunsInTheDoorsDirectoryAndTheScreenComesBack)
{
    start_with_shell(WAITING_SHELL);
    const Screens door = screens();

    enter_shell();
    EXPECT_TRUE(wait([&] { return caller.output().find(STEPPED_OUT) != std::string::npos; }));
    // The caller's keys while the sysop is out are thrown away.
    caller.send(DOWN + DOWN);
    settle(400);
    std::ofstream(board.file("go")) << "";

    EXPECT_TRUE(screens_are(door)) << run.screen().dump() << caller.screen().dump();
    char real[PATH_MAX];
    ASSERT_NE(realpath(board.path().c_str(), real), nullptr);
    EXPECT_EQ(read_file(board.file("shell_cwd.txt")), std::string(real) + "\n");

    goes_on_and_logged(door, "Invoking operating system shell", "Returning from operating system shell");
}

TEST_F(SysopKeys, HangUpDuringTheShellEndsTheCallWhenTheShellReturns)
{
    start_with_shell(WAITING_SHELL);
    enter_shell();
    caller.hang_up();
    EXPECT_EQ(run.wait_exit(700), -1) << "the call ended with the sysop still in the shell";

    std::ofstream(board.file("go")) << "";
    EXPECT_EQ(run.wait_exit(5000), 1) << run.errors();
    const std::vector<std::string> entries = log_entries();
    ASSERT_EQ(entries.size(), 5u) << log();
    EXPECT_EQ(entries[3], "Returning from operating system shell");
    EXPECT_EQ(entries[4], "Carrier lost, exiting door");
}

/* ==== Keyboard off ==== */

TEST_F(SysopKeys, KeyboardOffStopsLocalKeysButNotTheCallersOrTheSysopsOwn)
{
    start();
    const Screens door = screens();

    run.send(ALT_K);
    ASSERT_TRUE(wait([&] { return run.screen().row_contains(24, "KBD OFF"); })) << run.screen().dump();
    run.send(DOWN);
    local_esc();   // would leave the door
    settle(300);
    EXPECT_EQ(screens(), door) << run.screen().dump();

    caller.send(DOWN);
    ASSERT_TRUE(wait([&] { return !(screens() == door); }));
    settle(200);
    const Screens moved = screens();

    run.send(ALT_K);
    ASSERT_TRUE(wait([&] { return !run.screen().row_contains(24, "KBD OFF"); })) << run.screen().dump();
    run.send(DOWN);
    EXPECT_TRUE(wait([&] { return !(screens() == moved); })) << run.screen().dump();
    local_esc();
    EXPECT_EQ(run.wait_exit(5000), 0) << run.errors();
    EXPECT_EQ(log_entries().size(), 3u) << log();   // entering, the drop file read, exiting only
}

/* ==== Which terminal is the sysop's ==== */

// door.cfg's SysopConsole Yes names the terminal on standard input as the
// sysop's, as -SYSOPCONSOLE does: the local screen is drawn there and Alt+J
// runs the shell.  Without it (or with SysopConsole No) that terminal is no
// console: nothing is drawn on it and nothing typed there is a sysop key.
struct ConsoleLine {
    const char *name;
    const char *line;   // in door.cfg; "" for none
    bool named;
};

const ConsoleLine CONSOLE_LINES[] = {
    {"Yes", "SysopConsole Yes", true},
    {"YesInOtherCase", "sysopconsole YES", true},
    {"No", "SysopConsole No", false},
    {"NoWord", "SysopConsole", false},
    {"NotGiven", "", false},
};

void PrintTo(const ConsoleLine &c, std::ostream *os) { *os << c.name; }

class SysopConsoleKeyword : public SysopKeys, public ::testing::WithParamInterface<ConsoleLine> {};

TEST_P(SysopConsoleKeyword, NamesTheTerminalOnStandardInput)
{
    const ConsoleLine &c = GetParam();
    std::ofstream(board.file("door.cfg"), std::ios::app) << c.line << "\r\n";
    const std::string shell = board.file("sysop_shell.sh"), mark = board.file("shell_ran");
    std::ofstream(shell, std::ios::binary) << "#!/bin/sh\ntouch '" << mark << "'\n";
    chmod(shell.c_str(), 0755);
    start({"SHELL=" + shell}, DoorSide::CallerPty);
    if (HasFatalFailure()) return;
    EXPECT_EQ(wait([&] { return run.screen().contains(MENU); }, c.named ? 5000 : 300), c.named)
        << run.screen().dump();

    run.send(ALT_J);
    EXPECT_EQ(wait([&] { return access(mark.c_str(), F_OK) == 0; }, c.named ? 5000 : 1000), c.named);
    settle();
    caller.send("\x1b");
    EXPECT_EQ(run.wait_exit(5000), 0) << run.errors();
}

INSTANTIATE_TEST_SUITE_P(DoorCfg, SysopConsoleKeyword, ::testing::ValuesIn(CONSOLE_LINES),
                         [](const ::testing::TestParamInfo<ConsoleLine> &info) { return info.param.name; });

}  // namespace
