#!/usr/bin/env python3
"""A board's relay as some boards run a door: the door on a pty the relay
makes itself, its standard input, output and error that pty's other end,
while the relay copies bytes between it and the caller's terminal (the
relay's own standard input and output).  No new session: the door keeps the
relay's session and so the caller's terminal as its controlling terminal.

    pty_relay.py PROGRAM [ARGUMENT ...]

Ends with the program's exit status once the program has ended and its
output is copied."""
import os
import select
import sys
import tty


def main():
    master, slave = os.openpty()
    if os.isatty(0):
        tty.setraw(0)   # the caller's keys pass one by one, as a telnet server's do
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.dup2(slave, 0)
        os.dup2(slave, 1)
        os.close(slave)
        os.execvp(sys.argv[1], sys.argv[1:])
    os.close(slave)
    caller_open = True
    while True:
        readers = [master] + ([0] if caller_open else [])
        ready, _, _ = select.select(readers, [], [])
        if 0 in ready:
            data = os.read(0, 4096)
            if data:
                os.write(master, data)
            else:
                caller_open = False
        if master in ready:
            try:
                data = os.read(master, 4096)
            except OSError:
                data = b""
            if not data:
                break
            os.write(1, data)
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status) & 0xFF)


if __name__ == "__main__":
    main()
