#!/usr/bin/env python3
"""The floor check (tools/check_layers.py) on small trees: a clean one
passes, and each kind of fault it is there for is reported: a floor that
includes one above it, two files of different folders that include each
other, a circle of folders, the door reaching past kit/odkit.h, and the
door and the sysop's tool, which stand side by side, including each
other."""
import os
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
        r = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
