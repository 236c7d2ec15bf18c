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

A folder whose libraries lie in different layers has a row per library
instead: `name/` followed by the library's name (`name/` `lib_name`). Its
files belong to the library whose sources list them (add_library and
target_sources in the CMakeLists.txt files of the folder, headers without a
source file listed too), and the layers are held between its libraries as
between folders. A file of such a folder that no library lists, a library
without a row, and a row naming a library the folder does not make are
faults as well.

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


FOLDER_CELL = re.compile(r"`([\w.-]+)/`((?:[\s,]*`[\w.-]+`)*)")


def read_layers(path):
    """Layer of each row: folder name -> number for a folder's row, and
    (folder, library) -> number for the rows of a folder's libraries, from the
    table of the section "## Layers"."""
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
        cell = FOLDER_CELL.fullmatch(row[folder_column]) if len(row) > folder_column else None
        number = row[layer_column] if len(row) > layer_column else ""
        if not cell or not number.isdigit():
            raise TableError(f"{path}: a row of the layer table is not `folder/` (and its libraries) "
                             f"and a layer number: |{'|'.join(row)}|")
        folder = cell.group(1)
        libraries = re.findall(r"`([\w.-]+)`", cell.group(2))
        for key in [(folder, library) for library in libraries] or [folder]:
            whole = folder in layers
            split = any(isinstance(k, tuple) and k[0] == folder for k in layers)
            if key in layers or (libraries and whole) or (not libraries and split):
                named = f"{folder}/ {key[1]}" if isinstance(key, tuple) else f"{folder}/"
                raise TableError(f"{path}: {named} has two rows in the layer table")
            layers[key] = int(number)
    return layers


CMAKE_COMMAND = re.compile(r"\b(add_library|target_sources)\s*\(([^)]*)\)", re.IGNORECASE)
CMAKE_KEYWORDS = {"STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE", "PUBLIC", "PRIVATE", "EXCLUDE_FROM_ALL"}


def read_libraries(root, folder):
    """Node -> the libraries whose sources list it, and the libraries made,
    from the CMakeLists.txt files of the folder and its subfolders."""
    members = {}
    made = set()
    for here, _, names in os.walk(os.path.join(root, folder)):
        if "CMakeLists.txt" not in names:
            continue
        with open(os.path.join(here, "CMakeLists.txt"), encoding="utf-8", errors="replace") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for command, arguments in CMAKE_COMMAND.findall(text):
            words = arguments.split()
            if not words:
                continue
            library = words[0]
            if command.lower() == "add_library":
                made.add(library)
            for word in words[1:]:
                word = word.strip('"')
                if word in CMAKE_KEYWORDS or "$" in word or not word.endswith(SOURCE_SUFFIXES):
                    continue
                node = node_of(os.path.normpath(os.path.join(here, word)), root)
                members.setdefault(node, set()).add(library)
    return members, made


def folder_of(node):
    """The folder below the root, or None for a file directly in it."""
    return node.split("/", 1)[0] if "/" in node else None


def assign_layers(graph, layers, root):
    """Node -> (its row's name, its layer) for every node that has a row, and
    the texts of what keeps the others from one."""
    faults = []
    units = {}
    folders = sorted({folder_of(n) for n in graph} - {None})
    split = {}
    for key, number in layers.items():
        if isinstance(key, tuple):
            split.setdefault(key[0], {})[key[1]] = number
    for folder in folders:
        if folder in layers:
            for node in graph:
                if folder_of(node) == folder:
                    units[node] = (f"{folder}/", layers[folder])
            continue
        if folder not in split:
            faults.append(f"layer order: {os.path.join(root, folder)}/ has no row in the layer table")
            continue
        members, made = read_libraries(root, folder)
        for library in sorted(set(split[folder]) - made):
            faults.append(f"layer order: the layer table names {library} in {folder}/, "
                          f"but no CMakeLists.txt of {os.path.join(root, folder)}/ makes it")
        without_row = set()
        for node in sorted(n for n in graph if folder_of(n) == folder):
            libraries = sorted(members.get(node, ()))
            if not libraries:
                faults.append(f"layer order: {node} is in no library of {folder}/ "
                              f"(list it in the sources of one in its CMakeLists.txt)")
            elif len(libraries) > 1:
                faults.append(f"layer order: {node} is in the libraries {', '.join(libraries)} of {folder}/")
            elif libraries[0] not in split[folder]:
                without_row.add(libraries[0])
            else:
                units[node] = (f"{libraries[0]} in {folder}/", split[folder][libraries[0]])
        for library in sorted(without_row):
            faults.append(f"layer order: {library} of {os.path.join(root, folder)}/ has no row in the layer table")
    return units, faults


def layer_faults(graph, layers, root):
    """Texts of the includes that go up the layers, and of files without a layer."""
    units, faults = assign_layers(graph, layers, root)
    for source in sorted(graph):
        if source not in units:
            continue
        here, here_layer = units[source]
        for target in sorted(graph[source]):
            if folder_of(target) == "platform" or target not in units:
                continue
            there, there_layer = units[target]
            if there_layer > here_layer:
                faults.append(f"layer order: {source} includes {target}, "
                              f"but {there} (layer {there_layer}) lies above {here} (layer {here_layer})")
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
