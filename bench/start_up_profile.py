#!/usr/bin/python3
"""Instructions before the first screen, counted by callgrind.

Starts each program on a pty as a board starts the door for a caller
(-B 38400, DOOR_SERIAL naming the pty, a board's small environment) under
valgrind --tool=callgrind, with the profile cut where the first screen
goes to the caller (--dump-before: the kit's line_write for a door,
send_first_screen for the floor), and prints the instructions up to there,
those the loader spent binding symbols (_dl_relocate_object) and the whole
of the loader's start (_dl_start).  Side by side in one run: the door, a
second door binary given as OTHER_DOOR (an older build), and the floor,
bench_start_floor, a program linked as the door is that only sends a
screen; the ratios of each to the door are printed.

  bench/start_up_profile.py [DOOR [OTHER_DOOR]] [--mkboard MKBOARD] [--floor FLOOR]

DOOR, MKBOARD and FLOOR default to build/zevozivu, build/mkboard and
build/bench_start_floor.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import tty

from page_turn_profile import functions, read_quiet, total

BINDING = "_dl_relocate_object"
LOADER = "_dl_start"


def first_screen(program, args, cut_at, board, out_file):
    """One start of program under callgrind; returns the profile's figures
    up to the first call of cut_at: (instructions, binding, loader)."""
    master, slave = os.openpty()
    tty.setraw(slave)
    slave_name = os.ttyname(slave)
    os.close(slave)
    env = {"PATH": "/usr/bin:/bin", "HOME": board, "TERM": "xterm", "LANG": "zh_CN.GB2312",
           "DOOR_SERIAL": slave_name}
    run = subprocess.Popen(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file,
         "--dump-before=" + cut_at, program] + args,
        cwd=board, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    deadline = time.time() + 30
    while time.time() < deadline and not read_quiet(master, 0.5):
        pass
    read_quiet(master, 0.5)
    os.write(master, b"\x1b")
    run.wait()
    os.close(master)
    part = out_file + ".1"
    if not os.path.exists(part):
        return None
    inclusive = functions(part, True)
    return total(part), inclusive.get(BINDING, 0), inclusive.get(LOADER, 0)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(here, "..", "build")
    paths, mkboard, floor = [], os.path.join(build, "mkboard"), os.path.join(build, "bench_start_floor")
    i = 0
    while i < len(argv):
        if argv[i] in ("--mkboard", "--floor") and i + 1 < len(argv):
            if argv[i] == "--mkboard":
                mkboard = argv[i + 1]
            else:
                floor = argv[i + 1]
            i += 2
            continue
        paths.append(os.path.realpath(argv[i]))
        i += 1
    if not paths:
        paths = [os.path.realpath(os.path.join(build, "zevozivu"))]
    if not shutil.which("valgrind") or not shutil.which("callgrind_annotate"):
        print("valgrind (callgrind) is not installed")
        return 1
    door_args = ["-B", "38400", "-P", "0", "-USERNAME", "Sysop"]
    subjects = [(p, door_args, "line_write*") for p in paths]
    subjects.append((os.path.realpath(floor), [], "*send_first_screen*"))
    work = tempfile.mkdtemp(prefix="zevozivu-start-")
    try:
        board = os.path.join(work, "board")
        subprocess.run([mkboard, "demo", board], check=True, stdout=subprocess.DEVNULL)
        figures = []
        for n, (program, args, cut_at) in enumerate(subjects):
            figures.append(first_screen(program, args, cut_at, board, os.path.join(work, "start%d.out" % n)))
        print("Instructions before the first screen (callgrind), binding = %s, loader = %s" % (BINDING, LOADER))
        first = figures[0][0] if figures[0] else 0
        for (program, _, _), f in zip(subjects, figures):
            if not f:
                print("  %s: no profile (did it start?)" % program)
                continue
            print("  %s\n    %9d instructions, binding %9d (%4.1f%%), loader %9d; against the door %.2f" %
                  (program, f[0], f[1], 100.0 * f[1] / f[0], f[2], f[0] / first if first else 0))
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
