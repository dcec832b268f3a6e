#!/usr/bin/env python3
"""Checks the floors of the source tree by their #include lines, and that no
files of the program call each other around a circle.

Floors: every folder that holds sources is a node; a quoted #include of a
file in another folder is an edge.  The check fails when the folders' edges
form a circle, or when two files of different folders include each other,
or when a floor includes one it is to stand on top of or beside (FLOORS,
bottom first: a folder may include only folders of the floors below its
own; the door's folders may include only kit/odkit.h of the kit).

Calls: with --objects, the object files found under the given directories
(a CMake build's CMakeFiles/<target>.dir) are read with nm.  Each object
stands for its source file (the path after "<target>.dir/", without ".o"),
and a symbol one object uses and another defines (a function called or a
variable read or written) is an edge between the two files.  The check fails
for every group of files whose edges form a circle.  Symbols that many
objects define weakly (inline functions and templates from headers) are no
edges.

Prints each fault; exit status 1 when there is one.
Usage: check_layers.py [SOURCE_DIR] [--objects DIR ...]
"""
import os
import re
import subprocess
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
# nm's kinds of a strong definition: text, data, bss, read-only, small data.
DEFINED = set("TDBRGS")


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


def floor_faults(root):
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
    return faults


# ---- the call graph ----

def program_objects(dirs):
    """{source path: object path} for the objects of the program's folders."""
    objects = {}
    for top in dirs:
        for d, _, names in os.walk(top):
            for name in names:
                if not name.endswith(".o"):
                    continue
                path = os.path.join(d, name)
                parts = path.replace(os.sep, "/").split(".dir/", 1)
                if len(parts) != 2:
                    continue
                source = parts[1][:-2]
                if folder_of(source) in FOLDERS:
                    objects[source] = path
    return objects


def symbols(path):
    """(defined, used) symbol names of one object file."""
    out = subprocess.run(["nm", path], capture_output=True, text=True, check=True).stdout
    defined, used = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == "U":
            used.add(fields[1])
        elif len(fields) == 3 and fields[1] in DEFINED:
            defined.add(fields[2])
    return defined, used


def call_edges(objects):
    """{file: {file it uses: [symbols]}}."""
    table = {source: symbols(path) for source, path in objects.items()}
    owner = {}
    for source, (defined, _) in table.items():
        for name in defined:
            owner.setdefault(name, source)
    edges = {}
    for source, (_, used) in table.items():
        for name in sorted(used):
            there = owner.get(name)
            if there and there != source:
                edges.setdefault(source, {}).setdefault(there, []).append(name)
    return edges


def circles(edges):
    """The groups of files that reach each other (Tarjan), each sorted."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]
    nodes = sorted(set(edges) | {b for a in edges for b in edges[a]})

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, {})):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(max(1000, 10 * len(nodes)))
    for v in nodes:
        if v not in index:
            visit(v)
    return sorted(groups)


def demangle(names):
    try:
        out = subprocess.run(["c++filt"] + names, capture_output=True, text=True, check=True).stdout
        return out.split("\n")[:len(names)]
    except (OSError, subprocess.CalledProcessError):
        return names


def one_circle(group, edges):
    """A path around the group from its first file back to it."""
    inside = set(group)
    start = group[0]
    path, seen = [start], {start}

    def walk(v):
        for w in sorted(edges.get(v, {})):
            if w == start and len(path) > 1:
                return True
            if w in inside and w not in seen:
                seen.add(w)
                path.append(w)
                if walk(w):
                    return True
                path.pop()
        return False

    walk(start)
    return path + [start]


def call_faults(object_dirs):
    edges = call_edges(program_objects(object_dirs))
    faults = []
    for group in circles(edges):
        path = one_circle(group, edges)
        steps = []
        for a, b in zip(path, path[1:]):
            steps.append(f"{a} -> {b} ({demangle(edges[a][b][:1])[0]})")
        faults.append(f"{len(group)} files call each other in a circle: " + "; ".join(steps))
    return faults


def main():
    args = sys.argv[1:]
    object_dirs = []
    if "--objects" in args:
        at = args.index("--objects")
        object_dirs = args[at + 1:]
        args = args[:at]
    root = args[0] if args else os.path.join(os.path.dirname(__file__), "..")
    faults = floor_faults(os.path.abspath(root))
    if object_dirs:
        faults += call_faults(object_dirs)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
