// Running zevozivu-admin for the tests; see admin_run.h.
#include "tests/support/admin_run.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the program in a forked child whose standard output and standard error go into two pipes,
// and gathers both in the parent until each reaches its end; only then is the exit status fetched.
// Both pipes are polled together, since a child that fills one while the parent waits on the other
// would block for good. A status still at -1 means that no normal exit was seen, whether a pipe,
// the fork or the child failed. split_lines cuts captured text into lines for the checks.
AdminRun run_admin(const std::string &dir, const std::vector<std::string> &args,
                   const std::string &lang, const std::vector<std::string> &wrapper,
                   const std::vector<std::string> &extra_env)
{
    AdminRun result;
    int out[2], err[2];
    if (pipe(out) != 0) return result;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    std::vector<std::string> words = wrapper;
    words.push_back(ZEVOZIVU_ADMIN_BIN);
    words.insert(words.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        // Status 126 means the directory could not be entered, 127 that the program could not be
        // executed.
        if (chdir(dir.c_str()) != 0) _exit(126);
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        unsetenv("LANGUAGE");
        if (lang.empty()) unsetenv("LANG");
        else setenv("LANG", lang.c_str(), 1);
        // putenv keeps the pointer it is given, so each setting needs a copy of its own; it lasts
        // until execvp replaces the process.
        for (const std::string &setting : extra_env) putenv(strdup(setting.c_str()));
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its write ends, or the reads below would never see the end of the
    // output.
    close(out[1]);
    close(err[1]);
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, (size_t)n);
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips a negative descriptor, so the other pipe keeps its place in the array
                // and in sinks.
                fds[i].fd = -1;
                open_count--;
            }
        }
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    // "a\nb" gives "a" and "b", "a\n" gives just "a", and an empty text gives no lines.
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}
