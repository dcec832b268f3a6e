// Device identity of descriptors.  A character device is identified by the
// device number of the terminal itself: /dev/tty (and /dev/console) have a
// device number of their own, so TIOCGDEV is asked which terminal stands
// behind them.  Anything else is identified by its inode.  A virtual
// console is told by its device numbers, which the kernel fixes (major 4,
// minors 1 to 63; /dev/console is major 5, minor 1).
#include "kit/line/device_identity.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr unsigned VC_MAJOR = 4, VC_FIRST = 1, VC_LAST = 63;   // /dev/tty1 to /dev/tty63
constexpr unsigned CONSOLE_MAJOR = 5, CONSOLE_MINOR = 1;          // /dev/console

struct Identity {
    bool character;
    dev_t device;   // the terminal's device number, or the file system's
    ino_t inode;    // 0 for a character device
    dev_t opened;   // a character device: the device the descriptor names
};

bool identify(int fd, Identity *id)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return false;
    id->character = S_ISCHR(st.st_mode);
    if (!id->character) {
        id->device = st.st_dev;
        id->inode = st.st_ino;
        id->opened = 0;
        return true;
    }
    id->device = id->opened = st.st_rdev;
    id->inode = 0;
    unsigned int real = 0;
    if (ioctl(fd, TIOCGDEV, &real) == 0) id->device = static_cast<dev_t>(real);
    return true;
}

// The device number as /proc/<pid>/stat gives a controlling terminal
// (tty_nr): minor bits 0-7 and 20-31, major bits 8-19.
unsigned long long proc_tty_number(dev_t device)
{
    const unsigned long long maj = major(device), min = minor(device);
    return (min & 0xFF) | (maj << 8) | ((min & ~0xFFull) << 12);
}

// The parent and controlling terminal of pid from /proc/<pid>/stat; false
// when it cannot be read.  The command name (field 2) may hold blanks and
// parentheses, so the fields are counted from its last ')'.
bool read_process(pid_t pid, pid_t *parent, unsigned long long *tty)
{
    char path[48];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[1024];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = 0;
    const char *end = strrchr(text, ')');
    if (!end) return false;
    // ") S ppid pgrp session tty_nr"
    char state = 0;
    long ppid = 0, pgrp = 0, session = 0;
    long long tty_nr = 0;
    if (sscanf(end + 1, " %c %ld %ld %ld %lld", &state, &ppid, &pgrp, &session, &tty_nr) != 5) return false;
    *parent = static_cast<pid_t>(ppid);
    *tty = static_cast<unsigned long long>(tty_nr) & 0xFFFFFFFFull;
    return true;
}

}  // namespace

bool device_same(int a, int b)
{
    Identity ia, ib;
    if (!identify(a, &ia) || !identify(b, &ib)) return false;
    return ia.character == ib.character && ia.device == ib.device && ia.inode == ib.inode;
}

bool device_is_controlling_terminal(int fd)
{
    if (fd < 0 || !isatty(fd)) return false;
    // The terminal says itself whose controlling terminal it is; this holds
    // even on a kernel without TIOCGDEV, where /dev/tty cannot be compared.
    const pid_t session = tcgetsid(fd);
    if (session >= 0 && session == getsid(0)) return true;
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return false;
    const bool same = device_same(fd, tty);
    close(tty);
    return same;
}

bool device_is_ancestors_terminal(int fd)
{
    Identity id;
    if (fd < 0 || !isatty(fd) || !identify(fd, &id) || !id.character) return false;
    const unsigned long long wanted = proc_tty_number(id.device);
    pid_t pid = getppid();
    for (int looked = 0; looked < ANCESTORS_LOOKED_AT; looked++) {
        if (pid <= 0) return false;   // past the first process: no ancestor has it
        pid_t parent = 0;
        unsigned long long tty = 0;
        if (!read_process(pid, &parent, &tty)) return true;
        if (tty != 0 && tty == wanted) return true;
        if (parent == pid) return false;
        pid = parent;
    }
    return true;   // a chain this deep is no board's: take no chances
}

bool device_numbers_are_virtual_console(unsigned opened_major, unsigned opened_minor,
                                        unsigned behind_major, unsigned behind_minor)
{
    if (opened_major == CONSOLE_MAJOR && opened_minor == CONSOLE_MINOR) return true;
    return behind_major == VC_MAJOR && behind_minor >= VC_FIRST && behind_minor <= VC_LAST;
}

bool device_is_virtual_console(int fd)
{
    Identity id;
    if (fd < 0 || !isatty(fd) || !identify(fd, &id) || !id.character) return false;
    return device_numbers_are_virtual_console(major(id.opened), minor(id.opened), major(id.device),
                                              minor(id.device));
}
