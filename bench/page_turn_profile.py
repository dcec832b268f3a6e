#!/usr/bin/python3
"""Instructions of a page turn, counted by callgrind (repeatable under load).

Runs the door on the demo board under valgrind --tool=callgrind as a caller
on a pty drives it, once with TURNS page turns (Right and Left in turn, each
waited for) and once with none, and prints the difference over TURNS: the
instructions of a page turn, those of its drawing (Out_All_Disp, Out_Hot
and od_flush_output) for each byte the caller gets, and the functions that
take the most (their own instructions).  With -l the door runs in local
mode on the pty as its controlling terminal, the local console, instead.

  bench/page_turn_profile.py [-n TURNS] [-t TOP] [-l] [DOOR [MKBOARD]] [-- DOOR_OPTIONS]

DOOR and MKBOARD default to build/zevozivu and build/mkboard; DOOR_OPTIONS
are added to the door's command line (-CHARSET UTF-8, say).  The pty's
LANG is zh_CN.GB2312 unless the environment's PROFILE_LANG names another.
"""
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import tty

DRAWING = ("Out_All_Disp()", "Out_Hot()", "od_flush_output()")


def read_quiet(fd, quiet):
    """Reads until the line is quiet for quiet seconds; returns the bytes."""
    total = 0
    while True:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            return total
        try:
            data = os.read(fd, 65536)
        except OSError:
            return total
        if not data:
            return total
        total += len(data)


def run(door, board, options, turns, out_file, local):
    """One run of the door under callgrind; returns the bytes of each frame."""
    lang = os.environ.get("PROFILE_LANG", "zh_CN.GB2312")
    valgrind = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file, door]
    if local:
        pid, master = pty.fork()
        if pid == 0:
            os.chdir(board)
            os.environ.update(LANG=lang, TERM="xterm")
            os.execvp("valgrind", valgrind + ["-L", "-USERNAME", "Sysop"] + options)
        door_run = None
    else:
        master, slave = os.openpty()
        tty.setraw(slave)
        slave_name = os.ttyname(slave)
        os.close(slave)
        env = dict(os.environ, DOOR_SERIAL=slave_name, LANG=lang, TERM="xterm")
        door_run = subprocess.Popen(
            valgrind + ["-B", "38400", "-P", "0", "-USERNAME", "Sysop"] + options,
            cwd=board, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
    time.sleep(2)
    read_quiet(master, 1.0)   # the main screen
    frames = []
    for i in range(turns):
        os.write(master, b"\x1b[D" if i % 2 else b"\x1b[C")
        frames.append(read_quiet(master, 0.3))
    os.write(master, b"\x1b")
    if door_run:
        door_run.wait()
    else:
        read_quiet(master, 1.0)   # the local console's end
        os.waitpid(pid, 0)
    os.close(master)
    return frames


def functions(out_file, inclusive):
    """Instructions per function of a callgrind file.  A function listed
    under several source files (code inlined from headers) has its own
    instructions summed; its inclusive count is the largest listed."""
    text = subprocess.run(["callgrind_annotate", "--auto=no", "--threshold=100",
                           "--inclusive=" + ("yes" if inclusive else "no"), out_file],
                          capture_output=True, text=True, check=True).stdout
    counts = {}
    listing = False
    for line in text.splitlines():
        if "file:function" in line:
            listing = True
            continue
        m = re.match(r"\s*([\d,]+)\s+\([^)]*\)\s+(\S.*)$", line) if listing else None
        if m:
            name = m.group(2).split(":", 1)[-1].split(" [")[0]
            count = int(m.group(1).replace(",", ""))
            counts[name] = max(counts.get(name, 0), count) if inclusive else counts.get(name, 0) + count
    return counts


def total(out_file):
    with open(out_file) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    return 0


def main(argv):
    turns, top, options, paths, local = 100, 5, [], [], False
    i = 0
    while i < len(argv):
        if argv[i] == "--":
            options = argv[i + 1:]
            break
        if argv[i] == "-l":
            local = True
            i += 1
            continue
        if argv[i] in ("-n", "-t") and i + 1 < len(argv):
            if argv[i] == "-n":
                turns = int(argv[i + 1])
            else:
                top = int(argv[i + 1])
            i += 2
            continue
        paths.append(argv[i])
        i += 1
    here = os.path.dirname(os.path.abspath(__file__))
    door = os.path.realpath(paths[0] if paths else os.path.join(here, "..", "build", "zevozivu"))
    mkboard = os.path.realpath(paths[1] if len(paths) > 1 else os.path.join(here, "..", "build", "mkboard"))
    if not shutil.which("valgrind") or not shutil.which("callgrind_annotate"):
        print("valgrind (callgrind) is not installed")
        return 1
    work = tempfile.mkdtemp(prefix="zevozivu-profile-")
    try:
        board = os.path.join(work, "board")
        subprocess.run([mkboard, "demo", board], check=True)
        with_turns, without = os.path.join(work, "turns.out"), os.path.join(work, "none.out")
        frames = run(door, board, options, turns, with_turns, local)
        run(door, board, options, 0, without, local)
        per_turn = (total(with_turns) - total(without)) / turns
        frame_bytes = sum(frames) / len(frames) if frames else 0
        print("%s %s%s" % (door, " ".join(options), " (local console)" if local else ""))
        print("  page turns: %d, bytes per frame: %s" % (turns, sorted(set(frames))))
        print("  instructions per page turn: %.0f" % per_turn)
        inclusive = [functions(f, True) for f in (with_turns, without)]
        drawing = sum(inclusive[0].get(n, 0) - inclusive[1].get(n, 0) for n in DRAWING) / turns
        if frame_bytes:
            print("  drawing (%s): %.0f instructions, %.1f per byte of a frame" %
                  (", ".join(DRAWING), drawing, drawing / frame_bytes))
        own = [functions(f, False) for f in (with_turns, without)]
        ranked = sorted(((own[0].get(n, 0) - own[1].get(n, 0)) / turns, n) for n in own[0])
        print("  top %d functions by their own instructions per page turn:" % top)
        for count, name in reversed(ranked[-top:]):
            print("    %8.0f  %4.1f%%  %s" % (count, 100.0 * count / per_turn, name))
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
