#!/usr/bin/env python3
"""Reading and writing a large design as whole processes, beside xmllint.

Times `qmrf-tool roundtrip IN OUT` (the document read, then written again
through a save file) and `xmllint --noout IN` (parsed, nothing written) on the
same file, side by side: the two commands alternate run by run after a few
warm-up runs, so a busy machine slows both alike. Prints each command's
minimum, median, mean and standard deviation of wall time and of CPU time
(user and system: on a machine shared with other work, the steadier of the
two), and the ratios of the medians and of the minimums (goal: at most 1.5).

The file is the large design of document_bench (40 panels, 2,000 sites,
30 MB of embedded images, 42.7 MB of file) unless one is given.

  bench/roundtrip-vs-xmllint.py [--build DIR] [--runs N] [--warmup N] [--out-dir DIR] [FILE]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(command):
    """Wall time and CPU time (user + system) of one run, in seconds."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    errors = child.stderr.read()
    child.stderr.close()
    if child.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({child.returncode}): {errors.decode(errors='replace')}")
    return elapsed, usage.ru_utime + usage.ru_stime


def describe(name, times):
    for what, index in (("wall", 0), ("cpu", 1)):
        ms = [t[index] * 1000 for t in times]
        spread = statistics.stdev(ms) if len(ms) > 1 else 0.0
        print(f"  {name:<22} {what:<4} min {min(ms):8.1f} ms   median {statistics.median(ms):8.1f} ms   "
              f"mean {statistics.mean(ms):8.1f} ± {spread:6.1f} ms   ({len(ms)} runs)")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(root, "build"), help="the build folder (default: build/)")
    parser.add_argument("--runs", type=int, default=10, help="timed runs of each command (default 10)")
    parser.add_argument("--warmup", type=int, default=2, help="untimed runs of each first (default 2)")
    parser.add_argument("--out-dir", help="where the tool writes (default: a temporary folder); the write is "
                        "made durable (fsync) before it is renamed, so the disk under it counts")
    parser.add_argument("file", nargs="?", help="the design to read (default: document_bench's large one)")
    args = parser.parse_args()

    tool = os.path.join(args.build, "tools", "qmrf-tool", "qmrf-tool")
    if not os.access(tool, os.X_OK):
        sys.exit(f"no {tool}: build first")
    if not shutil.which("xmllint"):
        sys.exit("no xmllint (libxml2-utils)")

    with tempfile.TemporaryDirectory(prefix="roundtrip-bench-") as work:
        design = args.file
        if not design:
            bench = os.path.join(args.build, "bench", "document_bench")
            if not os.access(bench, os.X_OK):
                sys.exit(f"no {bench}: configure with -DQUILLORY_BENCH=ON")
            design = os.path.join(work, "large.qmrf")
            subprocess.run([bench, f"--write-large={design}", "--benchmark_filter=^$"], check=True,
                           stdout=subprocess.DEVNULL)
        written = os.path.join(args.out_dir or work, "roundtrip-bench-written.qmrf")
        size = os.path.getsize(design) / 1e6
        commands = {
            "qmrf-tool roundtrip": [tool, "roundtrip", design, written],
            "xmllint --noout": ["xmllint", "--noout", design],
        }
        env_note = "QT_QPA_PLATFORM=" + os.environ.get("QT_QPA_PLATFORM", "offscreen (the tool's default)")
        print(f"{design}: {size:.1f} MB; {args.warmup} warm-up and {args.runs} timed runs each, alternating; {env_note}")
        times = {name: [] for name in commands}
        for _ in range(args.warmup):
            for command in commands.values():
                timed(command)
        for _ in range(args.runs):
            for name, command in commands.items():
                times[name].append(timed(command))
        if args.out_dir:
            os.remove(written)
        for name in commands:
            describe(name, times[name])
        for what, index in (("wall", 0), ("cpu", 1)):
            ours = [t[index] for t in times["qmrf-tool roundtrip"]]
            theirs = [t[index] for t in times["xmllint --noout"]]
            median_ratio = statistics.median(ours) / statistics.median(theirs)
            min_ratio = min(ours) / min(theirs)
            print(f"  roundtrip / xmllint, {what}: {median_ratio:.2f} (medians), {min_ratio:.2f} (minimums); "
                  f"goal at most 1.5")


if __name__ == "__main__":
    main()
