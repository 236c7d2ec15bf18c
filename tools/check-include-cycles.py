#!/usr/bin/env python3
"""Fails when the includes of a source folder form a cycle, or go up the layers.

A node is a type's file pair (Foo.h and Foo.cpp count as one "Foo"), so a
cycle through a .cpp counts too: A.cpp including B.h while B.cpp includes A.h
ties A and B together as firmly as two headers including each other.
Includes are resolved against the folder given (the project's include root)
and against the including file's own folder; system and Qt headers are
ignored.

With --layers, the folders directly below SRC-FOLDER are also held to the
layer table of the Markdown file given (DEVELOPERS.md, section "Layers"): its
rows name a folder (`name/`) and its layer number; a folder includes only
headers of its own folder, of a folder of its own or a lower layer, or of
platform/. A folder without a row is a fault too, so the table and the
folders cannot drift apart. Files directly in SRC-FOLDER (main.cpp) are above
every layer.

usage: check-include-cycles.py SRC-FOLDER [--layers TABLE.md]
Prints every cycle found (one per strongly connected group) and every
include against the layers, and exits 1; or prints a one-line summary and
exits 0. Exits 2 when the arguments or the table cannot be read.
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


class TableError(Exception):
    pass


def read_layers(path):
    """Folder name -> layer number, from the table of the section "## Layers"."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise TableError(f"{path}: {e.strerror}")
    starts = [i for i, line in enumerate(lines) if line.strip() == "## Layers"]
    if not starts:
        raise TableError(f'{path}: no section "## Layers"')
    rows = []
    for line in lines[starts[0] + 1:]:
        if line.lstrip().startswith("|"):
            rows.append([cell.strip() for cell in line.strip().strip("|").split("|")])
        elif rows or line.startswith("## "):
            break
    header = [cell.lower() for cell in rows[0]] if rows else []
    if "layer" not in header or "folder" not in header or len(rows) < 3:
        raise TableError(f'{path}: the section "## Layers" has no table with the columns "layer" and "folder"')
    layer_column, folder_column = header.index("layer"), header.index("folder")
    layers = {}
    for row in rows[2:]:
        folder = re.fullmatch(r"`([\w.-]+)/`", row[folder_column]) if len(row) > folder_column else None
        number = row[layer_column] if len(row) > layer_column else ""
        if not folder or not number.isdigit():
            raise TableError(f"{path}: a row of the layer table is not `folder/` and a layer number: |{'|'.join(row)}|")
        if folder.group(1) in layers:
            raise TableError(f"{path}: {folder.group(1)}/ has two rows in the layer table")
        layers[folder.group(1)] = int(number)
    return layers


def folder_of(node):
    """The folder below the root, or None for a file directly in it."""
    return node.split("/", 1)[0] if "/" in node else None


def layer_faults(graph, layers, root):
    """Texts of the includes that go up the layers, and of folders without a layer."""
    faults = []
    folders = sorted({folder_of(n) for n in graph} - {None})
    for folder in folders:
        if folder not in layers:
            faults.append(f"layer order: {os.path.join(root, folder)}/ has no row in the layer table")
    for source in sorted(graph):
        here = folder_of(source)
        if here is None or here not in layers:
            continue
        for target in sorted(graph[source]):
            there = folder_of(target)
            if there in (None, here, "platform") or there not in layers:
                continue
            if layers[there] > layers[here]:
                faults.append(f"layer order: {source} includes {target}, "
                              f"but {there}/ (layer {layers[there]}) lies above {here}/ (layer {layers[here]})")
    return faults


def main(argv):
    args = argv[1:]
    table = None
    if len(args) == 3 and args[1] == "--layers":
        table = args[2]
        args = args[:1]
    if len(args) != 1 or not os.path.isdir(args[0]):
        sys.stderr.write(__doc__)
        return 2
    root = os.path.normpath(args[0])
    try:
        layers = read_layers(table) if table else None
    except TableError as e:
        sys.stderr.write(f"{e}\n")
        return 2
    graph = build_graph(root)
    found = cycles(graph)
    for group in found:
        print("include cycle: " + " -> ".join(one_cycle(graph, group)))
        if len(group) > 2:
            print("  tied together: " + ", ".join(group))
    faults = layer_faults(graph, layers, root) if layers is not None else []
    for fault in faults:
        print(fault)
    if found or faults:
        return 1
    edges = sum(len(e) for e in graph.values())
    checked = f", in the layer order of {table}" if table else ""
    print(f"no include cycle among {len(graph)} files ({edges} includes) in {root}{checked}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
