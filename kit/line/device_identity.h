// Which device a descriptor stands for, whatever path or descriptor names
// it: /dev/tty, /dev/pts/N, /proc/self/fd/0 and an inherited descriptor
// can all be one terminal.  Used to keep the local console off the
// caller's line, and to know a Linux virtual console, which only someone
// at the machine types on.
#pragma once

// True when a and b are open on the same terminal device (for /dev/tty
// the terminal it stands for), or on the same file, socket or pipe.
bool device_same(int a, int b);
// True when fd is a terminal and that terminal is the process's
// controlling terminal.
bool device_is_controlling_terminal(int fd);
// True when fd is a terminal that is the controlling terminal of a session
// this process descends from: its parent's or any ancestor's.  Wrappers
// such as script -c, su --pty and sudo's use_pty copy the caller's pty
// into one of their own and make that the door's controlling terminal, so
// the caller's pty, named as the line, is an ancestor's terminal.  Read
// from /proc, at most ANCESTORS_LOOKED_AT processes up; when an ancestor
// cannot be looked at (/proc unreadable, or hidden), the answer is true:
// a caller must never hold the sysop's keys.
constexpr int ANCESTORS_LOOKED_AT = 64;
bool device_is_ancestors_terminal(int fd);
// True when fd is a Linux virtual console: /dev/tty1 to /dev/tty63 (also
// when reached through /dev/tty or /dev/tty0), or /dev/console itself.
// Whoever types there sits at the machine.  Pseudo-terminals, serial
// devices and everything else are not.
bool device_is_virtual_console(int fd);
// The same for a character device's numbers: `opened` the device the
// descriptor names (st_rdev), `behind` the terminal it stands for (TIOCGDEV,
// the same as opened where the kernel does not say).
bool device_numbers_are_virtual_console(unsigned opened_major, unsigned opened_minor,
                                        unsigned behind_major, unsigned behind_minor);
