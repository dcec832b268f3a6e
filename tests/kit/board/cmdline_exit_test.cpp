// The command-line outcomes that end the program, run against the real
// binary: the help text with exit code 1, the missing-parameter line and
// the refusal of a numeric option's bad value with exit code 1.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the built door as a child process for each command line, gathers its standard output
// through a pipe, and compares the text and exit code with fixed expectations. Each test walks a
// table of cases, passes the arguments to run_door and checks both halves of the Outcome. A
// separate process is needed because these options end the program, and would end the test run
// with it if they were parsed in-process. No state passes from one case to the next.
struct Outcome {
    std::string out;
    int status;   // exit code, or -1 when the program did not exit normally
};

// Runs the door with args and collects its standard output.
Outcome run_door(const std::vector<std::string> &args)
{
    // The child writes to pipefd[1] and the parent reads from pipefd[0]. If the pipe cannot be
    // made, the -1 matches no expected status, so the case fails.
    int pipefd[2];
    if (pipe(pipefd) != 0) return {"", -1};
    pid_t pid = fork();
    if (pid == 0) {
        // Only standard output goes into the pipe; standard error stays the test's own and is not
        // compared.
        dup2(pipefd[1], STDOUT_FILENO);
        close(pipefd[0]);
        close(pipefd[1]);
        std::vector<char *> argv;
        std::string program = ZEVOZIVU_BIN;
        argv.push_back(program.data());
        // execv takes writable char pointers, so the arguments are copied into local strings.
        // Neither program nor copy may change once its data() has been stored in argv.
        std::vector<std::string> copy = args;
        for (std::string &a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process, and 127 differs from the expected 1.
        _exit(127);
    }
    // The parent must close its own write end first: read reports end of file only when no copy of
    // that end is open, so the loop would otherwise never finish.
    close(pipefd[1]);
    Outcome outcome;
    char buf[4096];
    // Signed, so that a read error (-1) ends the loop just as end of file (0) does.
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) outcome.out.append(buf, n);
    close(pipefd[0]);
    int status = 0;
    // The wait comes after the output is drained. A child with more text than the pipe holds would
    // block in write, and waiting first would then hang both processes.
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// Compared as a whole with the door's output, so wording, column spacing and line ends all count;
// a change to the program's help has to be repeated here.
const char help_text[] =
    "AVALIABLE COMMAND LINE OPTIONS (Some can be overriden by config/drop file)\n"
    " -C or -CONFIG    - Specfies configuration filename.\n"
    " -L or -LOCAL     - Causes door to operate in local mode, without requiring a\n"
    "                    door information (drop) file.\n"
    " -D or -DROPFILE  - Door information file directory and/or filename.\n"
    " -N x or -NODE x  - Sets the node number to use.\n"
    " -B x or -BPS x   - Sets the serial port <---> modem bps (baud) rate to use.\n"
    " -P x or -PORT x  - Sets serial port to use. For COM1: use -P 0 or -P COM1, for\n"
    "                    COM2: use -P 1 or -P COM2, etc.\n"
    " -ADDRESS x       - Sets serial port address in HEXIDECIMAL (if no FOSSIL).\n"
    " -IRQ x           - Sets the serial port IRQ line (if FOSSIL is not used).\n"
    " -NOFOSSIL        - Disables use of FOSSIL driver, even if available.\n"
    " -NOFIFO          - Disables use of 16550 FIFO buffers (only if no FOSSIL).\n"
    " -MAXTIME x       - Sets the maximum number of minutes that any user will be\n"
    "                    permitted to access the door, regardless of time left.\n"
    " -SILENT          - Operate in silent mode, with no local display.\n"
    " -G or -GRAPHICS  - Unless followed by 0 or N, turns on ANSI display mode.\n"
    " -BBSNAME x       - Name of BBS.\n"
    " -USERNAME x      - Name of user who is currently online.\n"
    " -TIMELEFT x      - User's time remaining online.\n"
    " -SECURITY x      - User's security level.\n"
    " -LOCATION x      - Location from which user is calling.\n"
    " -?, -H or -HELP  - Displays command-line help and exits.\n"
    // The kit's own options, after the fixed list.
    " -CHARSET x       - The caller's character set: GB2312 (the default) or UTF-8.\n"
    " -SYSOPCONSOLE    - The terminal on standard input is the sysop's own: the\n"
    "                    local screen and the sysop's keys are there.\n";

TEST(CmdLineExit, HelpTextAndExitCode)
{
    const std::vector<std::vector<std::string>> cases = {
        {"-HELP"}, {"-?"}, {"/h"}, {"-help"},
        {"-N", "3", "-H", "-L"},   // ends at the request, before later options
    };
    for (const auto &args : cases) {
        Outcome o = run_door(args);
        EXPECT_EQ(o.out, help_text) << args[0];
        EXPECT_EQ(o.status, 1) << args[0];
    }
}

TEST(CmdLineExit, MissingParameter)
{
    // Each command line ends in an option that still lacks its value, and the message repeats that
    // option as typed: /c is reported as /c, not as -C. In the last case -P takes the 1, which
    // leaves nothing for -B.
    struct Case { std::vector<std::string> args; const char *out; } cases[] = {
        {{"-L", "-NODE"}, "Missing parameter for option: -NODE\n"},
        {{"/c"}, "Missing parameter for option: /c\n"},
        {{"-USERNAME"}, "Missing parameter for option: -USERNAME\n"},
        {{"-L", "-bbsname"}, "Missing parameter for option: -bbsname\n"},
        {{"-P", "1", "-B"}, "Missing parameter for option: -B\n"},
    };
    for (const Case &c : cases) {
        Outcome o = run_door(c.args);
        EXPECT_EQ(o.out, c.out) << c.args.back();
        EXPECT_EQ(o.status, 1) << c.args.back();
    }
}

// A numeric option whose value is no number in its range, or is the next
// option, ends the program before anything starts: the option and the value
// named, the errorlevel of a missing parameter.
TEST(CmdLineExit, BadNumericValue)
{
    // Plain port numbers count from 0 and COM names from 1, so 65534 and COM65535 are the same
    // upper limit and COM0 names no port. An empty argument still counts as a value: -HANDLE with
    // "" gives the bad-value line with nothing between the two spaces, not the missing-parameter
    // line.
    struct Case { std::vector<std::string> args; const char *out; } cases[] = {
        {{"-P", "abc"}, "Bad value for option -P: abc (a number from 0 to 65534, or COM1 to COM65535)\n"},
        {{"-P", "-USERNAME", "Sysop"},
         "Bad value for option -P: -USERNAME (a number from 0 to 65534, or COM1 to COM65535)\n"},
        {{"-P", "-N", "1"}, "Bad value for option -P: -N (a number from 0 to 65534, or COM1 to COM65535)\n"},
        {{"-P", "-1"}, "Bad value for option -P: -1 (a number from 0 to 65534, or COM1 to COM65535)\n"},
        {{"-B", "38400", "-PORT", "70000"},
         "Bad value for option -PORT: 70000 (a number from 0 to 65534, or COM1 to COM65535)\n"},
        {{"-P", "COM0"}, "Bad value for option -P: COM0 (a number from 0 to 65534, or COM1 to COM65535)\n"},
        {{"-B", "fast"}, "Bad value for option -B: fast (a number from 0 to 4294967295)\n"},
        {{"-L", "/node", "1.5"}, "Bad value for option /node: 1.5 (a number from 0 to 32767)\n"},
        {{"-MAXTIME", "30m"}, "Bad value for option -MAXTIME: 30m (a number of minutes from 0 to 32767)\n"},
        {{"-ADDRESS", "2F8h"}, "Bad value for option -ADDRESS: 2F8h (a hexadecimal number from 0 to FFFF)\n"},
        {{"-IRQ", "300"}, "Bad value for option -IRQ: 300 (a number from 0 to 255)\n"},
        {{"-TIMELEFT", "-5"}, "Bad value for option -TIMELEFT: -5 (a number of minutes from 0 to 32767)\n"},
        {{"-SECURITY", "255x"}, "Bad value for option -SECURITY: 255x (a number from 0 to 65535)\n"},
        {{"-HANDLE", ""}, "Bad value for option -HANDLE:  (a descriptor number from 0 to 32767)\n"},
    };
    for (const Case &c : cases) {
        Outcome o = run_door(c.args);
        // The label uses the first two arguments, so a new case needs at least two.
        EXPECT_EQ(o.out, c.out) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(o.status, 1) << c.args[0] << " " << c.args[1];
    }
}

}  // namespace
