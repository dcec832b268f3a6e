// Loopback sockets and DOOR32.SYS for the tests that play the board.
#include "tests/support/board_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Lets a test stand in for the board on a TCP line. listen_on_loopback gives the port for the
// caller's end to connect to, accept_within takes that connection, and its descriptor goes as the
// handle into door32_text, whose result the test saves for the door to read.
int listen_on_loopback(int *port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port is still zero from the initializer, so bind picks a free one; getsockname then
    // writes the chosen port back into the same structure.
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

int accept_within(int listener, int timeout_ms)
{
    struct pollfd p = {listener, POLLIN, 0};
    // A time-out and a failed poll both end here, so accept is called only when something is
    // waiting.
    if (poll(&p, 1, timeout_ms) <= 0) return -1;
    return accept(listener, nullptr, nullptr);
}

std::string door32_text(int type, long long handle, const std::string &name, int security, int minutes,
                        int emulation, int node)
{
    const std::string lines[] = {std::to_string(type), std::to_string(handle), "38400",
                                 "Test Board 1.0", "1", name, name, std::to_string(security),
                                 std::to_string(minutes), std::to_string(emulation),
                                 std::to_string(node)};
    std::string text;
    for (const std::string &l : lines) text += l + "\r\n";
    return text;
}
