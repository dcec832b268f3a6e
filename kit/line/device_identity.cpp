// Device identity of descriptors.  A character device is identified by the
// device number of the terminal itself: /dev/tty (and /dev/console) have a
// device number of their own, so TIOCGDEV is asked which terminal stands
// behind them.  Anything else is identified by its inode.
#include "kit/line/device_identity.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Identity {
    bool character;
    dev_t device;   // the terminal's device number, or the file system's
    ino_t inode;    // 0 for a character device
};

bool identify(int fd, Identity *id)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return false;
    id->character = S_ISCHR(st.st_mode);
    if (!id->character) {
        id->device = st.st_dev;
        id->inode = st.st_ino;
        return true;
    }
    id->device = st.st_rdev;
    id->inode = 0;
    unsigned int real = 0;
    if (ioctl(fd, TIOCGDEV, &real) == 0) id->device = static_cast<dev_t>(real);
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
