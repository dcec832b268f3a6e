#!/usr/bin/env python3
"""A UTF-8 terminal for tests: feeds the bytes of the file named on the
command line to an 80x25 pyte screen and prints its cells, one row a line,
cells separated by US (0x1f); the right half of a wide character is an
empty cell."""
import sys

import pyte

screen = pyte.Screen(80, 25)
stream = pyte.ByteStream(screen)
with open(sys.argv[1], "rb") as f:
    stream.feed(f.read())
rows = ["\x1f".join(screen.buffer[y][x].data for x in range(80)) for y in range(25)]
sys.stdout.buffer.write("\n".join(rows).encode("utf-8"))
