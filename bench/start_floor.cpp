// The floor of the start-up figure (bench/start_up_profile.py): a program
// linked as the door is (the same hardening, the C++ runtime linked in, the
// C library shared) that does nothing before its first screen but open the
// caller's line (DOOR_SERIAL) and send a screen of bytes in one write.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t SCREEN_BYTES = 2000;

// The first screen: what the profile counts up to.
__attribute__((noinline)) void send_first_screen(int fd, const char *bytes, size_t length)
{
    if (write(fd, bytes, length) < 0) _exit(1);
}

}  // namespace

int main()
{
    const char *line = getenv("DOOR_SERIAL");
    const int fd = line ? open(line, O_RDWR | O_NOCTTY) : STDOUT_FILENO;
    if (fd < 0) return 1;
    static char screen[SCREEN_BYTES];
    memset(screen, ' ', sizeof screen);
    send_first_screen(fd, screen, sizeof screen);
    char key;
    return read(fd, &key, 1) < 0;   // waits for the key that ends it
}
