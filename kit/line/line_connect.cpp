// The TCP line: a connection the door makes to a port the board opened for
// it ("tcp:HOST:PORT" in DOOR_SERIAL).  The connection is non-blocking
// from the start, as every line is, and the connect itself is bounded.
#include "kit/line/line_connect.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

constexpr int CONNECT_WAIT_MS = 10000;
constexpr size_t HOST_MAX = 256;

// Splits "HOST:PORT" (HOST may be "[v6 address]"); false when malformed.
static bool split_host_port(const char *text, char *host, const char **port)
{
    const char *end;
    const char *colon;
    if (text[0] == '[') {
        end = strchr(text, ']');
        if (!end || end[1] != ':') return false;
        text++;
        colon = end + 1;
    } else {
        colon = strrchr(text, ':');
        if (!colon) return false;
        end = colon;
    }
    const size_t n = (size_t)(end - text);
    if (n == 0 || n >= HOST_MAX || colon[1] == 0) return false;
    memcpy(host, text, n);
    host[n] = 0;
    *port = colon + 1;
    return true;
}

static const char *resolver_error;

const char *line_connect_error_text(int error)
{
    return resolver_error ? resolver_error : strerror(error);
}

// Connects one address; the socket, or -1 with errno the connect's own
// error (what SO_ERROR reports once the connect in progress ends, or
// ETIMEDOUT when it does not end in time).
static int connect_one(const struct addrinfo *a)
{
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) return -1;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return fd;
    int error = errno;
    if (error == EINPROGRESS) {
        struct pollfd p = {fd, POLLOUT, 0};
        socklen_t len = sizeof error;
        const int ready = poll(&p, 1, CONNECT_WAIT_MS);
        if (ready == 0) error = ETIMEDOUT;
        else if (ready < 0) error = errno;
        else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
        if (error == 0) return fd;
    }
    close(fd);
    errno = error;
    return -1;
}

int line_connect_tcp(const char *host_port)
{
    char host[HOST_MAX];
    const char *port;
    resolver_error = nullptr;
    if (!split_host_port(host_port, host, &port)) {
        errno = EINVAL;
        return -1;
    }
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *list = nullptr;
    const int found = getaddrinfo(host, port, &hints, &list);
    if (found != 0) {
        // The resolver's own text: errno says nothing about a name not found.
        if (found == EAI_SYSTEM) return -1;
        resolver_error = gai_strerror(found);
        errno = EHOSTUNREACH;
        return -1;
    }
    int fd = -1;
    int error = 0;
    for (const struct addrinfo *a = list; a && fd < 0; a = a->ai_next) {
        fd = connect_one(a);
        if (fd < 0 && error == 0) error = errno;   // the first address's reason
    }
    freeaddrinfo(list);
    if (fd < 0) errno = error;
    return fd;
}
