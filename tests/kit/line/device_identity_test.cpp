// Whether a terminal is the controlling terminal of a session the process
// descends from: the pty of the parent's session is one (a wrapper such as
// script runs the door in a session of its own under it), a pty nobody
// holds as controlling terminal is none, and when /proc cannot be read the
// answer is "it may be", so that no caller ever holds the sysop's keys.
// Each case runs in child processes of its own (sessions are changed).
#include "kit/line/device_identity.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exit status of a child: 0 no, 1 yes, anything else a set-up failure.
int answer_of(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// In a grandchild of its own session, under a child whose session has the
// pty `held` as its controlling terminal: the answers for held and for
// free, a pty nobody holds, as a two-bit status.  hide_proc: /proc is
// covered by an empty file system first (a private mount namespace).
int ask_under_a_wrapper(bool hide_proc)
{
    int held_master, held, free_master, free_slave;
    if (openpty(&held_master, &held, nullptr, nullptr, nullptr) != 0) return 100;
    if (openpty(&free_master, &free_slave, nullptr, nullptr, nullptr) != 0) return 100;
    const pid_t wrapper = fork();
    if (wrapper == 0) {
        if (setsid() < 0 || ioctl(held, TIOCSCTTY, 0) != 0) _exit(101);
        const pid_t door = fork();
        if (door == 0) {
            if (setsid() < 0) _exit(102);
            if (hide_proc && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                              mount("none", "/proc", "tmpfs", 0, nullptr) != 0))
                _exit(103);
            _exit((device_is_ancestors_terminal(held) ? 1 : 0) | (device_is_ancestors_terminal(free_slave) ? 2 : 0));
        }
        _exit(answer_of(door));
    }
    const int answer = answer_of(wrapper);
    for (int fd : {held_master, held, free_master, free_slave}) close(fd);
    return answer;
}

TEST(DeviceIdentity, ThePtyOfAnAncestorsSessionIsOneAndAFreePtyIsNone)
{
    EXPECT_EQ(ask_under_a_wrapper(false), 1);
}

TEST(DeviceIdentity, UnreadableProcCountsEveryTerminalAsOne)
{
    if (geteuid() != 0) GTEST_SKIP() << "covering /proc needs a mount namespace (root)";
    EXPECT_EQ(ask_under_a_wrapper(true), 3);
}

TEST(DeviceIdentity, WhatIsNoTerminalIsNone)
{
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    EXPECT_FALSE(device_is_ancestors_terminal(pipe_fds[0]));
    EXPECT_FALSE(device_is_ancestors_terminal(-1));
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

}  // namespace

namespace {

// A virtual console by its device numbers: /dev/tty1 to /dev/tty63 (also
// behind /dev/tty or /dev/tty0), /dev/console itself; not a serial port, a
// pty, or /dev/tty standing for one.
TEST(DeviceIdentity, VirtualConsolesByTheirNumbers)
{
    const struct {
        const char *what;
        unsigned opened_major, opened_minor, behind_major, behind_minor;
        bool console;
    } cases[] = {
        {"/dev/tty1", 4, 1, 4, 1, true},
        {"/dev/tty63", 4, 63, 4, 63, true},
        {"/dev/tty0 on tty2", 4, 0, 4, 2, true},
        {"/dev/tty on tty7", 5, 0, 4, 7, true},
        {"/dev/console on ttyS0", 5, 1, 4, 64, true},
        {"/dev/ttyS0", 4, 64, 4, 64, false},
        {"/dev/ttyS1", 4, 65, 4, 65, false},
        {"/dev/tty on ttyS0", 5, 0, 4, 64, false},
        {"/dev/pts/3", 136, 3, 136, 3, false},
        {"/dev/tty on /dev/pts/0", 5, 0, 136, 0, false},
        {"/dev/tty0 unresolved", 4, 0, 4, 0, false},
        {"/dev/ptmx", 5, 2, 5, 2, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(device_numbers_are_virtual_console(c.opened_major, c.opened_minor, c.behind_major, c.behind_minor),
                  c.console)
            << c.what;
}

TEST(DeviceIdentity, APtyIsNoVirtualConsole)
{
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(device_is_virtual_console(slave));
    EXPECT_FALSE(device_is_virtual_console(master));
    EXPECT_FALSE(device_is_virtual_console(-1));
    close(master);
    close(slave);
}

}  // namespace
