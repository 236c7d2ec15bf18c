#!/usr/bin/env python3
"""Parses the sources of a GCC build with clang, syntax only.

The sanitizer and fuzz builds (./dev.sh asan, ./dev.sh fuzz) compile the same
sources with clang, whose C++20 and standard library support differ from
GCC's (clang 14 on libstdc++ has no std::source_location, for one). The
ordinary build and its tests never run clang, so this check reads the
ordinary build's compile_commands.json and has clang parse every translation
unit of the project (the unity batches, so each batch's headers are parsed
once) with the same flags: what only clang rejects shows in `./dev.sh test`.
No code is generated and warnings are off, so it costs a fraction of a build.

  check-clang-syntax.py --clang clang++ --build-dir build --source-dir . [--under src ...] [--shard I/N] [--jobs N]
  check-clang-syntax.py --clang clang++ FILE.cpp...   (-std=c++20, no other flags)

--under keeps the translation units of those folders of the source tree (a
unity batch counts as the folder of its first file). --shard I/N keeps the
I-th of N shares of them (from 1), so that N tests, run side by side by ctest
with the rest of the suite, parse them all in a fraction of the time one would
take.

Exits 1 and prints clang's errors with the file that failed.
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

# GCC's flags that clang does not take (its warnings are off anyway) and the
# ones that produce output.
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED = {"-c", "-MD", "-MMD", "-Winvalid-pch"}


def clang_command(clang, arguments):
    """The clang command parsing the translation unit of a GCC `arguments` list."""
    command = [clang, "-fsyntax-only", "-w"]
    it = iter(arguments[1:])
    for arg in it:
        if arg in DROPPED_WITH_VALUE:
            next(it, None)
        elif arg in DROPPED or arg.startswith("-W"):
            continue
        elif arg == "-include":
            # The forced include of a precompiled header: the driver would
            # take GCC's .gch beside it; cc1 reads the header itself.
            command += ["-Xclang", "-include", "-Xclang", next(it)]
        else:
            command.append(arg)
    return command


def unity_source(path):
    """The first file a unity batch includes."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#include \""):
                return line.split('"')[1]
    return path


def project_units(build_dir, source_dir, folders=()):
    """The compile commands of the project's own sources: the unity batches
    and any file built alone, not the generated moc and resource files; only
    those in `folders` of the source tree when given."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    build_dir = os.path.realpath(build_dir)
    source_dir = os.path.realpath(source_dir)
    units = []
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not path.endswith((".cpp", ".cxx", ".cc")):
            continue
        in_build = path.startswith(build_dir + os.sep)
        if in_build:
            name = os.path.basename(path)
            if not (name.startswith("unity_") and os.sep + "Unity" + os.sep in path):
                continue
        elif not path.startswith(source_dir + os.sep):
            continue
        if folders:
            source = os.path.realpath(unity_source(path)) if in_build else path
            if not any(source.startswith(os.path.join(source_dir, folder) + os.sep) for folder in folders):
                continue
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        units.append((path, entry["directory"], arguments))
    return units


def unit_weight(unit):
    """A rough cost of parsing a translation unit: the bytes of the files a
    unity batch includes, and of a forced header."""
    path, directory, arguments = unit
    files = [path]
    if os.sep + "Unity" + os.sep in path:
        with open(path, encoding="utf-8") as f:
            files = [line.split('"')[1] for line in f if line.startswith("#include \"")]
    weight = 0
    for name in files:
        try:
            weight += os.path.getsize(os.path.join(directory, name))
        except OSError:
            pass
    if "-include" in arguments:
        weight += 200_000
    return weight


def check(clang, unit):
    path, directory, arguments = unit
    result = subprocess.run(clang_command(clang, arguments), cwd=directory,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return path, result.returncode, result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--clang", default="clang++")
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir")
    parser.add_argument("--under", action="append", default=[])
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--shard", help="I/N: the I-th of N shares of the translation units")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    if args.files:
        units = [(os.path.abspath(f), os.getcwd(), ["c++", "-std=c++20", "-c", os.path.abspath(f)])
                 for f in args.files]
    else:
        if not args.build_dir or not args.source_dir:
            parser.error("--build-dir and --source-dir, or files")
        units = project_units(args.build_dir, args.source_dir, args.under)
        if not units:
            print(f"no project sources in {args.build_dir}/compile_commands.json", file=sys.stderr)
            return 1
        if args.shard:
            try:
                index, count = (int(part) for part in args.shard.split("/"))
            except ValueError:
                parser.error("--shard is I/N")
            if not 1 <= index <= count:
                parser.error("--shard I/N needs 1 <= I <= N")
            # The slow batches (tests with their precompiled header's text,
            # large sources) spread over the shares: dealt out in turn,
            # largest first.
            units.sort(key=lambda unit: (-unit_weight(unit), unit[0]))
            units = units[index - 1::count]

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for path, code, output in pool.map(lambda u: check(args.clang, u), units):
            if code != 0:
                failed += 1
                print(f"clang cannot parse {path}:\n{output}")
    print(f"{len(units) - failed} of {len(units)} translation units parse with {args.clang}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
