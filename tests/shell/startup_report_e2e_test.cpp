// The start-up reports a sysop gets when the door cannot start, read from
// the local console as the door prints them: the TCP line's address and
// real reason (the connect's own error, the resolver's own text), -P and -B
// given one without the other, a -D path that is a file or a missing
// directory, and the local-mode hint left out when local mode was asked
// for; each failed start also leaves one line in the log.  And a log that
// cannot be opened, said once on the local console.
#include "tests/support/board_fixture.h"
#include "tests/support/pty_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <fstream>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string PROGRAM = "[Tessvoln之二  Quorvane]: ";
const std::string HINT = "Use the -HELP command line option for help, or -LOCAL for local mode.\r\n";
const std::string HINT_LOCAL = "Use the -HELP command line option for help.\r\n";

// The temporary directory's name varies: shown as DIR.
std::string with_dir(std::string text, const TempDir &dir)
{
    for (size_t at; (at = text.find(dir.path())) != std::string::npos;) text.replace(at, dir.path().size(), "DIR");
    return text;
}

// What the door printed before it ended (it must end, with errorlevel 0);
// the log it left in *log when given.
std::string report(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                   void (*prepare)(const TempDir &) = nullptr, std::string *log = nullptr)
{
    TempDir dir;
    if (!write_board(dir.path(), three_user_board())) return "board not written";
    if (prepare) prepare(dir);
    DoorRun run;
    if (!run.start(dir.path(), args, DoorSide::Local, env)) return "not started";
    if (run.wait_exit() != 0) return "did not end with 0: " + run.output();
    if (log) *log = with_dir(read_file(dir.file("ZEVOZIVU.LOG")), dir);
    return with_dir(run.output(), dir);
}

// A loopback TCP port that nothing listens on.
int closed_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, (struct sockaddr *)&a, sizeof a) != 0 ||
        getsockname(fd, (struct sockaddr *)&a, &len) != 0)
        return -1;
    close(fd);
    return ntohs(a.sin_port);
}

TEST(StartupReport, TcpLineNamesTheRealReason)
{
    const int port = closed_port();
    ASSERT_GT(port, 0);
    const std::string refused = report({"-B", "38400", "-P", std::to_string(port), "-USERNAME", "Sysop"},
                                       {"DOOR_SERIAL=tcp:127.0.0.1:%d"});
    EXPECT_NE(refused.find(PROGRAM + "Unable to connect the TCP line to 127.0.0.1:" + std::to_string(port) +
                           " (DOOR_SERIAL): Connection refused.\r\n"),
              std::string::npos)
        << refused;
    EXPECT_EQ(refused.find("serial"), std::string::npos) << "a TCP line is no serial port\n" << refused;

    // The resolver's own text for a name that does not resolve, whatever
    // this machine's resolver says for it.
    const char host[] = "no-such-host.invalid";
    struct addrinfo hints = {}, *list = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    const int found = getaddrinfo(host, "23", &hints, &list);
    if (found == 0) {
        freeaddrinfo(list);
        GTEST_SKIP() << host << " resolves here";
    }
    ASSERT_NE(found, EAI_SYSTEM);
    const std::string unknown = report({"-B", "38400", "-P", "23", "-USERNAME", "Sysop"},
                                       {std::string("DOOR_SERIAL=tcp:") + host + ":%d"});
    EXPECT_NE(unknown.find(std::string("Unable to connect the TCP line to ") + host + ":23 (DOOR_SERIAL): " +
                           gai_strerror(found) + ".\r\n"),
              std::string::npos)
        << unknown;
}

// Every failed start appends one entry to the log that the configuration
// names (or the default ZEVOZIVU.LOG), in the log's form, naming the cause,
// and still ends with errorlevel 0; DisableLogging leaves no log.
TEST(StartupReport, FailedStartLeavesOneLineInTheLog)
{
    const int port = closed_port();
    ASSERT_GT(port, 0);
    struct Case {
        const char *what;
        std::vector<std::string> args, env;
        void (*prepare)(const TempDir &);
        const char *log_name;   // null: no log at all
        std::string cause;
    } cases[] = {
        {"no drop file", {"-USERNAME", "Sysop"}, {}, nullptr, "ZEVOZIVU.LOG",
         "Unable to read door information (drop) file. Looked for DOOR32.SYS, EXITINFO.BBS"},
        {"-B without -P", {"-B", "38400", "-USERNAME", "Sysop"}, {}, nullptr, "ZEVOZIVU.LOG",
         "-P must come with -B: a call without a drop file needs the port (-B rate -P port). Looked for"},
        {"a TCP line refused", {"-B", "38400", "-P", std::to_string(port), "-USERNAME", "Sysop"},
         {"DOOR_SERIAL=tcp:127.0.0.1:%d"}, nullptr, "ZEVOZIVU.LOG",
         "Unable to connect the TCP line to 127.0.0.1:" + std::to_string(port) +
             " (DOOR_SERIAL): Connection refused."},
        {"a serial line missing", {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"},
         {"DOOR_SERIAL=/dev/no-such-tty"}, nullptr, "ZEVOZIVU.LOG",
         "Unable to access serial port, cannot continue. Looked for the serial line at /dev/no-such-tty: "
         "No such file"},
        {"-C naming no file (the default log)", {"-C", "NONE.CFG", "-L"}, {}, nullptr, "ZEVOZIVU.LOG",
         "Unable to access configuration file. Looked for the configuration file as NONE.CFG (any case) "
         "from DIR"},
        {"the log door.cfg names", {"-USERNAME", "Sysop"}, {},
         [](const TempDir &d) {
             std::ofstream(d.file("door.cfg"), std::ios::app) << "LogFileName logs\\NODE1.LOG\r\n";
             mkdir(d.file("logs").c_str(), 0755);
         },
         "logs/NODE1.LOG", "Unable to read door information (drop) file."},
        {"DisableLogging", {"-USERNAME", "Sysop"}, {},
         [](const TempDir &d) { std::ofstream(d.file("door.cfg"), std::ios::app) << "DisableLogging\r\n"; },
         nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(write_board(dir.path(), three_user_board()));
        if (c.prepare) c.prepare(dir);
        DoorRun run;
        ASSERT_TRUE(run.start(dir.path(), c.args, DoorSide::Local, c.env));
        EXPECT_EQ(run.wait_exit(), 0);
        if (!c.log_name) {
            EXPECT_NE(access(dir.file("ZEVOZIVU.LOG").c_str(), F_OK), 0);
            continue;
        }
        // The log's form: an empty line, the heading with the date and the
        // program, and one entry "> 9:05:03  Start failed: <cause>".
        const std::vector<std::string> lines = read_crlf_lines(dir.file(c.log_name));
        ASSERT_EQ(lines.size(), 3u) << read_file(dir.file(c.log_name));
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1].rfind("----------  ", 0), 0u) << lines[1];
        const std::regex form(R"(> [ 12]\d:\d\d:\d\d  Start failed: .*)");
        EXPECT_TRUE(std::regex_match(lines[2], form)) << lines[2];
        EXPECT_NE(with_dir(lines[2], dir).find(c.cause), std::string::npos) << lines[2];
    }
}

TEST(StartupReport, RateAndPortComeTogether)
{
    struct Case { std::vector<std::string> args; std::string message; } cases[] = {
        {{"-P", "0", "-USERNAME", "Sysop"},
         "-B must come with -P: a call without a drop file needs the line's rate (-B rate -P port)."},
        {{"-B", "38400", "-USERNAME", "Sysop"},
         "-P must come with -B: a call without a drop file needs the port (-B rate -P port)."},
    };
    for (const Case &c : cases) {
        const std::string out = report(c.args);
        EXPECT_NE(out.find(PROGRAM + c.message + "\r\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("Unable to read door information"), std::string::npos) << out;
        EXPECT_NE(out.find(HINT), std::string::npos) << out;
    }
}

TEST(StartupReport, DropFilePathThatIsAFileOrMissing)
{
    const std::string file = report({"-D", "USERS.BBS"});
    // The file is not listed as a directory searched.
    EXPECT_NE(file.find("(any case) in .; the drop-file path (-D or BBSDir) USERS.BBS is a file of "
                        "none of these names\r\n"),
              std::string::npos)
        << file;

    const std::string missing = report({"-D", "node7"});
    EXPECT_NE(missing.find("(any case) in .; the drop-file path (-D or BBSDir) node7 does not exist\r\n"),
              std::string::npos)
        << missing;

    // A directory that is there is searched and listed as before.
    const std::string there =
        report({"-D", "node1"}, {}, [](const TempDir &d) { mkdir(d.file("node1").c_str(), 0755); });
    EXPECT_NE(there.find("(any case) in node1, .\r\n"), std::string::npos) << there;
}

TEST(StartupReport, NoLocalModeHintWhenLocalModeWasAsked)
{
    const std::string local = report({"-L", "-C", "NONE.CFG"});
    EXPECT_NE(local.find("Unable to access configuration file."), std::string::npos) << local;
    EXPECT_NE(local.find(HINT_LOCAL), std::string::npos) << local;
    EXPECT_EQ(local.find("-LOCAL"), std::string::npos) << local;

    const std::string remote = report({"-B", "38400", "-P", "0", "-C", "NONE.CFG"});
    EXPECT_NE(remote.find(HINT), std::string::npos) << remote;
}

// A door directory the door cannot write: the door runs without a log and
// the local console says so once, on row 23, naming the log and the cause,
// and the directory's own note on the row above; the caller is never shown
// them.
TEST(StartupReport, NoLogSaidOnTheLocalConsole)
{
    const char setpriv[] = "/usr/bin/setpriv";
    if (geteuid() == 0 && access(setpriv, X_OK) != 0)
        GTEST_SKIP() << "setpriv (util-linux) is needed to run the door without root's file rights";
    for (DoorSide side : {DoorSide::Local, DoorSide::Caller}) {
        SCOPED_TRACE(side == DoorSide::Local ? "local" : "caller");
        TempDir dir;
        ASSERT_TRUE(write_board(dir.path(), three_user_board()));
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
        DoorRun run;
        std::vector<std::string> args = {"-L", "-USERNAME", "Sysop"};
        if (side == DoorSide::Caller) args = {"-B", "38400", "-P", "0", "-USERNAME", "Sysop"};
        if (geteuid() == 0) {
            run.set_program(setpriv);
            args.insert(args.begin(), {"--bounding-set=-dac_override,-dac_read_search", ZEVOZIVU_BIN});
        }
        ASSERT_TRUE(run.start(dir.path(), args, side));
        ASSERT_TRUE(run.wait_for_text("菜 单：")) << run.screen().dump();
        const std::string note = "No log: " + dir.path() + "/ZEVOZIVU.LOG: Permission denied";
        // The same directory is the door's: the next note, on the row above.
        const std::string dir_note = "Door directory not writable: " + dir.path() + ": Permission denied";
        if (side == DoorSide::Local) {
            EXPECT_TRUE(run.wait_until([&] { return run.screen().row_contains(23, note); }, 2000))
                << run.screen().dump();
            EXPECT_TRUE(run.wait_until([&] { return run.screen().row_contains(22, dir_note); }, 2000))
                << run.screen().dump();
            run.send("\x1b[B");   // the door's own drawing leaves it standing
            run.settle(300);
            EXPECT_TRUE(run.screen().row_contains(23, note)) << run.screen().dump();
            // The cursor rests off the notes, on blanks.
            const TermModel &s = run.screen();
            EXPECT_EQ(s.cell(s.cursor_row(), s.cursor_col()).ch, ' ') << s.dump();
            EXPECT_EQ(s.cell(s.cursor_row(), s.cursor_col() - 1).ch, ' ') << s.dump();
        } else {
            run.settle(500);
            EXPECT_FALSE(run.screen().contains("No log")) << run.screen().dump();
            EXPECT_FALSE(run.screen().contains("Door directory")) << run.screen().dump();
        }
        run.send("\x1b");
        EXPECT_EQ(run.wait_exit(), 0);
        chmod(dir.path().c_str(), 0755);
        EXPECT_FALSE(access(dir.file("ZEVOZIVU.LOG").c_str(), F_OK) == 0);
    }
}

}  // namespace
