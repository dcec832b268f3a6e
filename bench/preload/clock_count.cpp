// Preloaded into a program by bench_key_calls: counts the program's clock
// readings (clock_gettime, gettimeofday, time) and, at each read(2) that
// brings bytes from a terminal (a key from the caller's pty), appends one
// line to the file BENCH_CLOCK_LOG names: "key <bytes> <readings>", the
// readings since the terminal's last such read.  Built without the
// sanitizers, as the modem preload of the tests is.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

long readings;
int log_fd = -2;   // -2: not opened yet, -1: no log

template <typename F> F real(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

void note_key(ssize_t bytes)
{
    if (log_fd == -2) {
        const char *path = getenv("BENCH_CLOCK_LOG");
        log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (log_fd < 0) return;
    char line[64];
    const int n = snprintf(line, sizeof line, "key %zd %ld\n", bytes, readings);
    if (n > 0 && write(log_fd, line, (size_t)n) < 0) log_fd = -1;
    readings = 0;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec *ts)
{
    static const auto next = real<int (*)(clockid_t, struct timespec *)>("clock_gettime");
    readings++;
    return next(clock, ts);
}

extern "C" int gettimeofday(struct timeval *tv, void *tz)
{
    static const auto next = real<int (*)(struct timeval *, void *)>("gettimeofday");
    readings++;
    return next(tv, tz);
}

extern "C" time_t time(time_t *t)
{
    static const auto next = real<time_t (*)(time_t *)>("time");
    readings++;
    return next(t);
}

extern "C" ssize_t read(int fd, void *buffer, size_t size)
{
    static const auto next = real<ssize_t (*)(int, void *, size_t)>("read");
    const ssize_t n = next(fd, buffer, size);
    if (n > 0 && isatty(fd)) note_key(n);
    return n;
}
