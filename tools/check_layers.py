#!/usr/bin/env python3
"""Checks the floors of the source tree by their #include lines.

Every folder that holds sources is a node; a quoted #include of a file in
another folder is an edge.  The check fails when the folders' edges form a
circle, or when two files of different folders include each other, or when
a floor includes one it is to stand on top of or beside (FLOORS, bottom
first: a folder may include only folders of the floors below its own; the
door's folders may include only kit/odkit.h of the kit).  Prints each
fault; exit status 1 when there is one.  Usage: check_layers.py [SOURCE_DIR]
"""
import os
import re
import sys

# Bottom first, each floor a list of the folders standing side by side on
# it: the door (shell/) and the sysop's tool (admin/) both stand on notice/
# and neither on the other.  kit/odkit.h is the kit's one public face:
# declarations only, it includes nothing, and every floor may use it.
FLOORS = [["kit"], ["kit/line"], ["kit/screen"], ["kit/board"], ["kit/call"],
          ["users"], ["notice"], ["shell", "admin"]]
FOLDERS = [folder for floor in FLOORS for folder in floor]
DOOR = {"users", "notice", "shell", "admin"}
DOOR_MAY_INCLUDE = {"kit/odkit.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def includes(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8") as f:
        for line in f:
            m = INCLUDE.match(line)
            if m:
                yield m.group(1)


def level_of(folder):
    return next(i for i, floor in enumerate(FLOORS) if folder in floor)


def folder_of(rel):
    return os.path.dirname(rel)


def find_circle(edges):
    """A circle in the folder graph as a list of folders, or None."""
    state = {}
    path = []

    def visit(node):
        state[node] = "open"
        path.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        path.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    files = {}
    for floor in FOLDERS:
        d = os.path.join(root, floor)
        if not os.path.isdir(d):
            continue
        for name in sorted(os.listdir(d)):
            if name.endswith((".cpp", ".h")):
                rel = floor + "/" + name
                files[rel] = [i for i in includes(root, rel) if os.path.exists(os.path.join(root, i))]

    faults = []
    edges = {}
    for rel, incs in files.items():
        here = folder_of(rel)
        for inc in incs:
            there = folder_of(inc)
            if there == here:
                continue
            edges.setdefault(here, set()).add(there)
            if inc in files and rel in files[inc]:
                if rel < inc:
                    faults.append(f"{rel} and {inc} include each other")
            if there not in FOLDERS:
                continue
            if here in DOOR:
                if there not in DOOR and inc not in DOOR_MAY_INCLUDE:
                    faults.append(f"{rel} includes {inc}: the door uses the kit through kit/odkit.h only")
                    continue
            if level_of(there) > level_of(here):
                faults.append(f"{rel} includes {inc}: {there} stands above {here}")
            elif level_of(there) == level_of(here):
                faults.append(f"{rel} includes {inc}: {there} stands beside {here}")

    circle = find_circle(edges)
    if circle:
        faults.append("folders include each other in a circle: " + " -> ".join(circle))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
