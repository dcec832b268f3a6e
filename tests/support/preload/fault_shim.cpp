// A fault-injection library for the tests, preloaded (LD_PRELOAD) into the
// door or the sysop's tool: one operation on one named file fails or ends
// the process, as a full disk, an I/O error or a power cut would meet it,
// where strace cannot aim at the program's own file names (a directory's
// sync, a rename to a name, the n-th write of a file among others).
//
//   FAULT_FILE  the file's name, without its directory (for a directory's
//               sync: the directory's own name); a rename matches its
//               target, an unlink its path, the rest the file open on fd
//   FAULT_OP    write (write, pwrite, writev), sync (fsync, fdatasync),
//               rename, unlink or truncate (ftruncate)
//   FAULT_AT    which of the matching calls, from 1 (default 1); "n+" for
//               every one from the n-th on
//   FAULT_DO    kill (SIGKILL before the call is made), or an errno name:
//               EIO, ENOSPC, EDQUOT (the call is not made and fails so)
//   FAULT_TRACE a file to which every matching-operation call on any file
//               appends "<op> <name>", the faulted one marked "!"
//
// Nothing else is changed: without FAULT_OP every call goes straight on.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

int Matched;   // calls that matched FAULT_OP and FAULT_FILE so far

const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash && slash[1] ? slash + 1 : path;
}

// The name of the file open on fd, without its directory, into out.
void name_of_fd(int fd, char *out, size_t size)
{
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    target[n > 0 ? n : 0] = 0;
    const char *name = base_name(target);
    const size_t length = strnlen(name, size - 1);
    memcpy(out, name, length);
    out[length] = 0;
}

void trace(const char *op, const char *name, bool faulted)
{
    const char *path = getenv("FAULT_TRACE");
    if (!path) return;
    char line[512];
    const int n = snprintf(line, sizeof line, "%s %s%s\n", op, name, faulted ? " !" : "");
    using write_fn = ssize_t (*)(int, const void *, size_t);
    static write_fn real_write = (write_fn)dlsym(RTLD_NEXT, "write");
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const ssize_t written = real_write(fd, line, (size_t)n);
    (void)written;   // a trace line lost is no fault of the program's
    close(fd);
}

int errno_named(const char *name)
{
    static const struct {
        const char *name;
        int value;
    } known[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}};
    for (const auto &k : known)
        if (strcmp(name, k.name) == 0) return k.value;
    return EIO;
}

// 1 when this call of operation op on the file name is the one to fault:
// the process is ended here for kill; otherwise errno is set and the
// caller fails the call.
int fault_here(const char *op, const char *name)
{
    const char *want_op = getenv("FAULT_OP"), *want_file = getenv("FAULT_FILE");
    if (!want_op || strcmp(want_op, op) != 0) return 0;
    const bool matches = want_file && strcmp(want_file, name) == 0;
    const char *at = getenv("FAULT_AT");
    const int first = at ? atoi(at) : 1;
    const bool onwards = at && strchr(at, '+');
    const bool faulted = matches && (++Matched == first || (onwards && Matched > first));
    trace(op, name, faulted);
    if (!faulted) return 0;
    const char *action = getenv("FAULT_DO");
    if (!action || strcmp(action, "kill") == 0) raise(SIGKILL);
    errno = errno_named(action);
    return 1;
}

int fault_on_fd(const char *op, int fd)
{
    if (!getenv("FAULT_OP")) return 0;
    char name[256];
    name_of_fd(fd, name, sizeof name);
    return fault_here(op, name);
}

template <typename F> F real(const char *symbol)
{
    return (F)dlsym(RTLD_NEXT, symbol);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void *data, size_t length)
{
    static auto next = real<ssize_t (*)(int, const void *, size_t)>("write");
    return fault_on_fd("write", fd) ? -1 : next(fd, data, length);
}

ssize_t pwrite(int fd, const void *data, size_t length, off_t at)
{
    static auto next = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    return fault_on_fd("write", fd) ? -1 : next(fd, data, length, at);
}

ssize_t pwrite64(int fd, const void *data, size_t length, off_t at)
{
    static auto next = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite64");
    return fault_on_fd("write", fd) ? -1 : next(fd, data, length, at);
}

ssize_t writev(int fd, const struct iovec *parts, int count)
{
    static auto next = real<ssize_t (*)(int, const struct iovec *, int)>("writev");
    return fault_on_fd("write", fd) ? -1 : next(fd, parts, count);
}

int fsync(int fd)
{
    static auto next = real<int (*)(int)>("fsync");
    return fault_on_fd("sync", fd) ? -1 : next(fd);
}

int fdatasync(int fd)
{
    static auto next = real<int (*)(int)>("fdatasync");
    return fault_on_fd("sync", fd) ? -1 : next(fd);
}

int ftruncate(int fd, off_t length)
{
    static auto next = real<int (*)(int, off_t)>("ftruncate");
    return fault_on_fd("truncate", fd) ? -1 : next(fd, length);
}

int rename(const char *from, const char *to)
{
    static auto next = real<int (*)(const char *, const char *)>("rename");
    return fault_here("rename", base_name(to)) ? -1 : next(from, to);
}

int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned int flags)
{
    static auto next = real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return fault_here("rename", base_name(to)) ? -1 : next(from_dir, from, to_dir, to, flags);
}

int unlink(const char *path)
{
    static auto next = real<int (*)(const char *)>("unlink");
    return fault_here("unlink", base_name(path)) ? -1 : next(path);
}

int unlinkat(int dir, const char *path, int flags)
{
    static auto next = real<int (*)(int, const char *, int)>("unlinkat");
    return fault_here("unlink", base_name(path)) ? -1 : next(dir, path, flags);
}

}  // extern "C"
