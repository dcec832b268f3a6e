// Which device a descriptor stands for, whatever path or descriptor names
// it: /dev/tty, /dev/pts/N, /proc/self/fd/0 and an inherited descriptor
// can all be one terminal.  Used to keep the local console off the
// caller's line.
#pragma once

// True when a and b are open on the same terminal device (for /dev/tty
// the terminal it stands for), or on the same file, socket or pipe.
bool device_same(int a, int b);
// True when fd is a terminal and that terminal is the process's
// controlling terminal.
bool device_is_controlling_terminal(int fd);
