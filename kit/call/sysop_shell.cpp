// The shell runs as a child on the local terminal; the door waits for it in
// a loop that also reads the caller's line, so that the caller's typing is
// dropped as it comes and a hang-up is seen.  SIGINT and SIGQUIT are ignored
// by the door meanwhile, as system(3) does: Ctrl-C in the shell is the
// shell's, not the door's.
#include "kit/call/sysop_shell.h"

#include "kit/call/takeover.h"
#include "kit/screen/keys.h"
#include "kit/line/line.h"
#include "kit/odkit.h"
#include "kit/screen/output.h"
#include "kit/screen/screen.h"
#include "kit/screen/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int LOG_SHELL_START = 6, LOG_SHELL_END = 7;
constexpr int WATCH_TICK_MS = 200;
constexpr int NOTICE_ROW = 12;
constexpr uint8_t NOTICE_ATTR = 0x0E;   // yellow
constexpr size_t SCRAP_SIZE = 512;

const char STEPPED_OUT[] = "系统管理员暂时离开，请稍候……";

const char *shell_path(void)
{
    const char *shell = getenv("SHELL");
    return shell && *shell ? shell : "/bin/sh";
}

[[noreturn]] void exec_shell(const char *shell, int tty_in, int tty_out)
{
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    const int line_fd = line_input_fd();
    dup2(tty_in, STDIN_FILENO);
    dup2(tty_out, STDOUT_FILENO);
    dup2(tty_out, STDERR_FILENO);
    if (line_fd > STDERR_FILENO) close(line_fd);   // the caller's line is not the shell's
    execl(shell, shell, static_cast<char *>(nullptr));
    _exit(127);
}

// Reads and drops what the caller sent; false once the carrier is gone.
bool drop_caller_keys(void)
{
    unsigned char scrap[SCRAP_SIZE];
    int n;
    while ((n = line_read(scrap, sizeof scrap)) > 0) {
    }
    return n == 0 && line_carrier();
}

// Waits for the shell, watching the line.  Returns false when the caller
// hung up meanwhile.
bool wait_watching_line(pid_t child)
{
    bool carrier = true;
    for (;;) {
        int status;
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR)) break;
        if (carrier && line_is_open()) carrier = drop_caller_keys();
        struct pollfd p = {line_input_fd(), POLLIN, 0};
        const bool watch = carrier && line_is_open() && p.fd >= 0;
        poll(watch ? &p : nullptr, watch ? 1 : 0, WATCH_TICK_MS);
    }
    if (carrier && line_is_open()) carrier = drop_caller_keys();
    return carrier;
}

// An interactive shell may have made its own process group the terminal's
// foreground; the door takes the terminal back.
void take_terminal_back(int tty_in)
{
    if (tty_in < 0 || !isatty(tty_in)) return;
    struct sigaction ignore = {}, old;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, &old);
    tcsetpgrp(tty_in, getpgrp());
    sigaction(SIGTTOU, &old, nullptr);
}

}  // namespace

bool sysop_shell_run(void)
{
    // The shell runs on the local console only: without one there is no
    // terminal that is not the caller's, and the caller never gets a shell.
    int tty_in, tty_out;
    terminal_fds(&tty_in, &tty_out);
    if (tty_in < 0 || tty_out < 0) return true;

    ScreenSnapshot door_screen;
    takeover_screen_save(&door_screen);
    takeover_show_title(NOTICE_ROW, STEPPED_OUT, NOTICE_ATTR);
    od_flush_output();
    takeover_log(LOG_SHELL_START);

    terminal_suspend();
    struct sigaction ignore = {}, old_int, old_quit;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    const char *shell = shell_path();
    const pid_t child = fork();
    if (child == 0) exec_shell(shell, tty_in, tty_out);
    bool carrier = true;
    if (child > 0) carrier = wait_watching_line(child);

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    take_terminal_back(tty_in);
    terminal_resume();
    takeover_log(LOG_SHELL_END);
    keys_reset();   // nothing half-typed from before the shell is kept
    takeover_screen_restore(&door_screen);
    return carrier;
}
