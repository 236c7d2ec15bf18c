#!/usr/bin/env python3
"""Fails when the includes of a source folder form a cycle.

A node is a type's file pair (Foo.h and Foo.cpp count as one "Foo"), so a
cycle through a .cpp counts too: A.cpp including B.h while B.cpp includes A.h
ties A and B together as firmly as two headers including each other.
Includes are resolved against the folder given (the project's include root)
and against the including file's own folder; system and Qt headers are
ignored.

usage: check-include-cycles.py SRC-FOLDER
Prints every cycle found (one per strongly connected group) and exits 1, or
prints a one-line summary and exits 0.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx")


def node_of(path, root):
    rel = os.path.relpath(path, root)
    return os.path.splitext(rel)[0].replace(os.sep, "/")


def build_graph(root):
    files = []
    for folder, _, names in os.walk(root):
        files += [os.path.join(folder, n) for n in names if n.endswith(SOURCE_SUFFIXES)]
    known = {os.path.normpath(f) for f in files}
    graph = {}
    for path in sorted(files):
        source = node_of(path, root)
        edges = graph.setdefault(source, set())
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for name in INCLUDE.findall(text):
            for base in (root, os.path.dirname(path)):
                candidate = os.path.normpath(os.path.join(base, name))
                if candidate in known:
                    target = node_of(candidate, root)
                    if target != source:
                        edges.add(target)
                    break
    return graph


def cycles(graph):
    """Strongly connected groups of more than one node (Tarjan, iterative)."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    groups = []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))
    return groups


def one_cycle(graph, group):
    """A shortest path around the group, for the message."""
    members = set(group)
    start = group[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for child in sorted(graph[node]):
            if child == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if child in members and child not in previous:
                previous[child] = node
                queue.append(child)
    return group


def main(argv):
    args = argv[1:]
    if len(args) != 1 or not os.path.isdir(args[0]):
        sys.stderr.write(__doc__)
        return 2
    root = os.path.normpath(args[0])
    graph = build_graph(root)
    found = cycles(graph)
    for group in found:
        print("include cycle: " + " -> ".join(one_cycle(graph, group)))
        if len(group) > 2:
            print("  tied together: " + ", ".join(group))
    if found:
        return 1
    edges = sum(len(e) for e in graph.values())
    print(f"no include cycle among {len(graph)} files ({edges} includes) in {root}")
    return 0

if __name__ == "__main__":
    sys.exit(main(sys.argv))
