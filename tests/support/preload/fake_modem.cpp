// A serial port's modem lines on a pty, for the door's end-to-end tests: a
// library the test preloads into the door (LD_PRELOAD) that answers the
// modem-line ioctls for one device as a serial port with a modem on it
// would.  No pty has modem lines, and no test may use the machine's own
// serial ports.  The device is the one FAKE_MODEM_DEVICE names, else the
// one DOOR_SERIAL names; its carrier (DCD) is up when FAKE_MODEM_DCD is 1.  DSR and CTS are up; DTR
// and RTS follow TIOCMBIS, TIOCMBIC and TIOCMSET.  Each change of them is
// appended to the file FAKE_MODEM_LOG names ("DTR on", "DTR off"), so that
// the test sees what the door did to the port.  Every other ioctl, and
// every other descriptor, goes to the C library's own.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int lines = TIOCM_DSR | TIOCM_CTS;

bool is_the_device(int fd)
{
    const char *path = getenv("FAKE_MODEM_DEVICE");
    if (!path) path = getenv("DOOR_SERIAL");
    struct stat wanted, st;
    if (!path || stat(path, &wanted) != 0 || fstat(fd, &st) != 0) return false;
    return S_ISCHR(st.st_mode) && st.st_rdev == wanted.st_rdev;
}

void note_dtr(int before)
{
    const char *log = getenv("FAKE_MODEM_LOG");
    if (!log || (before & TIOCM_DTR) == (lines & TIOCM_DTR)) return;
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const char *text = lines & TIOCM_DTR ? "DTR on\n" : "DTR off\n";
    if (write(fd, text, strlen(text)) < 0) {}
    close(fd);
}

int modem_ioctl(unsigned long request, int *bits)
{
    const int before = lines;
    const int carrier = getenv("FAKE_MODEM_DCD") && strcmp(getenv("FAKE_MODEM_DCD"), "1") == 0 ? TIOCM_CAR : 0;
    constexpr int SETTABLE = TIOCM_DTR | TIOCM_RTS;
    switch (request) {
    case TIOCMGET: *bits = lines | carrier; return 0;
    case TIOCMBIS: lines |= *bits & SETTABLE; break;
    case TIOCMBIC: lines &= ~(*bits & SETTABLE); break;
    default: lines = (lines & ~SETTABLE) | (*bits & SETTABLE); break;   // TIOCMSET
    }
    note_dtr(before);
    return 0;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) __THROW
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    const bool modem = request == TIOCMGET || request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET;
    if (modem && arg && is_the_device(fd)) return modem_ioctl(request, static_cast<int *>(arg));
    using Real = int (*)(int, unsigned long, ...);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
    return real ? real(fd, request, arg) : -1;
}
