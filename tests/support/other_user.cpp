// The other local user's steps, in a child process of their own.
#include "tests/support/other_user.h"

#include <cerrno>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

bool as_other_user(const std::function<bool()> &steps)
{
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(OTHER_USER_GID) != 0 || setuid(OTHER_USER_UID) != 0))
            _exit(2);
        _exit(steps() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
