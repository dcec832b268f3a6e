#!/usr/bin/env python3
"""The floor check (tools/check_layers.py) on small trees: a clean one
passes, and each kind of fault it is there for is reported: a floor that
includes one above it, two files of different folders that include each
other, a circle of folders, the door reaching past kit/odkit.h, and the
door and the sysop's tool, which stand side by side, including each
other.  The call check on small programs compiled here: files that call
each other in a line pass, and a circle of calls is reported, also one
closed by a variable, while an inline function that two files share is no
call.  The tree itself passes both, the calls checked on the build's
objects when ZEVOZIVU_OBJECTS names them (the suite sets it)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_layers.py")


def run(tree):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in tree.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        r = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return r.returncode, r.stdout


CLEAN = {
    "kit/odkit.h": "#pragma once\n",
    "kit/line/line.h": '#include "kit/odkit.h"\n',
    "kit/screen/screen.cpp": '#include "kit/line/line.h"\n',
    "kit/call/kernel.cpp": '#include "kit/screen/screen.h"\n#include "kit/line/line.h"\n',
    "kit/screen/screen.h": "",
    "users/users_bbs.cpp": '#include "kit/odkit.h"\n',
    "shell/main.cpp": '#include "users/users_bbs.h"\n#include "kit/odkit.h"\n',
    "users/users_bbs.h": "",
    "admin/admin_main.cpp": '#include "users/users_bbs.h"\n#include "kit/odkit.h"\n',
}


class CheckLayers(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(run(CLEAN), (0, ""))

    def test_each_fault_is_reported(self):
        cases = [
            ("upward", {"kit/line/line.cpp": '#include "kit/screen/screen.h"\n'}, "kit/screen stands above kit/line"),
            ("mutual", {"kit/screen/screen.h": '#include "kit/line/line.h"\n',
                        "kit/line/line.h": '#include "kit/screen/screen.h"\n'}, "include each other"),
            ("circle", {"kit/line/a.cpp": '#include "kit/screen/screen.h"\n'}, "in a circle"),
            ("door", {"shell/main.cpp": '#include "kit/line/line.h"\n'}, "through kit/odkit.h only"),
            ("tool past odkit", {"admin/admin_main.cpp": '#include "kit/board/logfile.h"\n',
                                 "kit/board/logfile.h": ""}, "through kit/odkit.h only"),
            ("beside", {"admin/admin_main.cpp": '#include "shell/main.h"\n', "shell/main.h": ""},
             "shell stands beside admin"),
        ]
        for name, change, text in cases:
            with self.subTest(name):
                status, out = run({**CLEAN, **change})
                self.assertEqual(status, 1, out)
                self.assertIn(text, out)

    def test_this_tree_passes(self):
        objects = os.environ.get("ZEVOZIVU_OBJECTS", "").split(os.pathsep)
        objects = [d for d in objects if d]
        for d in objects:
            self.assertTrue(os.path.isdir(d), d)
        args = ["--objects"] + objects if objects else []
        r = subprocess.run([sys.executable, SCRIPT] + args, capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout), (0, ""))


# Small programs: each file's source, compiled into an object as CMake lays
# them out (<target>.dir/<source>.o).
SHARED = "inline int twice(int x) { return 2 * x; }\n"
IN_A_LINE = {
    "kit/call/top.cpp": "int middle(int); int top(int x) { return middle(x); }\n",
    "kit/call/middle.cpp": "int bottom(int); int middle(int x) { return bottom(x) + 1; }\n",
    "kit/line/bottom.cpp": SHARED + "int bottom(int x) { return twice(x); }\n",
    "shell/main.cpp": SHARED + "int top(int); int main() { return top(twice(1)); }\n",
}


def run_calls(program):
    with tempfile.TemporaryDirectory() as root:
        objects = os.path.join(root, "build", "CMakeFiles", "core.dir")
        for rel, text in program.items():
            source = os.path.join(root, "src", rel)
            os.makedirs(os.path.dirname(source), exist_ok=True)
            with open(source, "w", encoding="utf-8") as f:
                f.write(text)
            obj = os.path.join(objects, rel + ".o")
            os.makedirs(os.path.dirname(obj), exist_ok=True)
            subprocess.run(["c++", "-O0", "-c", source, "-o", obj], check=True)
        tree = os.path.join(root, "tree")
        os.makedirs(tree)
        r = subprocess.run([sys.executable, SCRIPT, tree, "--objects", objects], capture_output=True, text=True)
        return r.returncode, r.stdout


@unittest.skipUnless(shutil.which("c++") and shutil.which("nm"), "needs c++ and nm")
class CheckCalls(unittest.TestCase):
    def test_calls_in_a_line_pass(self):
        self.assertEqual(run_calls(IN_A_LINE), (0, ""))

    def test_each_circle_is_reported(self):
        cases = [
            ("called back up", {"kit/line/bottom.cpp": "int top(int); int bottom(int x) { return x ? top(x - 1) : 0; }\n"},
             "3 files call each other in a circle", "kit/line/bottom.cpp -> kit/call/top.cpp"),
            ("by a variable", {"kit/call/middle.cpp": "int level; int middle(int x) { return x + level; }\n",
                               "kit/call/top.cpp": "extern int level; int middle(int); "
                                                   "int top(int x) { level = x; return middle(x); }\n"},
             None, None),
            ("closed by a variable", {"kit/call/middle.cpp": "extern int level; "
                                                             "int middle(int x) { return x + level; }\n",
                                      "kit/line/bottom.cpp": "int level; int top(int); "
                                                             "int bottom(int x) { return x ? top(x) : 0; }\n"},
             "3 files call each other in a circle", "(level)"),
        ]
        for name, change, text, step in cases:
            with self.subTest(name):
                status, out = run_calls({**IN_A_LINE, **change})
                if text is None:
                    self.assertEqual((status, out), (0, ""))
                    continue
                self.assertEqual(status, 1, out)
                self.assertIn(text, out)
                self.assertIn(step, out)


if __name__ == "__main__":
    unittest.main()
