#!/usr/bin/env python3
"""Plants the faults of catalogue.txt one at a time in this checkout and
tells which check of the fault-finder catches each, and in how long.

    tools/mutate/mutate.py [--build DIR] [--soak SECONDS] [--seed S] [--only TEXT]...

First the checks run on the checkout as it is (the baseline): a check that
fails there would take every fault for caught, so the run stops (exit 2).
Then, for each fault: the line is planted in place, the equivalence suite's
binaries are rebuilt incrementally, then these run in turn until one fails:
the suite's own checks and the fixed and kept edit sessions; the sample
designs through every comparison (ctest, stopping at the first failure); a
short soak of sessions. The file is put back afterwards, also when the run
is interrupted.

A fault counts as caught only by a check's own verdict: a test that reports
its failure, a soak session that fails a check. A crash, a timeout or any
other exit is no verdict; it is reported, and the fault is not counted as
caught. The soak's sessions come from one seed (--seed, else a fresh one),
printed at the start, the same for the baseline and every fault: a verdict
can be run again with the same seed.

Ends with a table: fault, caught by, seconds. Exits 1 when a fault was not
caught or could not be planted or built.
"""

import argparse
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CATALOGUE = os.path.join(ROOT, "tools", "mutate", "catalogue.txt")
TARGETS = ["equivalence_tests", "edit_session_soak", "qmrf-tool"]


def read_catalogue(path):
    faults = []
    for block in open(path, encoding="utf-8").read().split("\n\n"):
        fields = {}
        for line in block.split("\n"):
            if not line or line.startswith("#"):
                continue
            key, _, value = line.partition(":")
            fields[key] = value[1:] if value.startswith(" ") else value
        if "file" in fields:
            faults.append(fields)
    return faults


# The file being planted in and its own text, to put back on any way out.
planted = {}


def restore():
    for path, text in list(planted.items()):
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        del planted[path]


stopped = False


def interrupted(signum, _frame):
    global stopped
    stopped = True
    restore()
    sys.stderr.write("mutate: interrupted, the planted file is put back\n")
    sys.exit(128 + signum)


# A check's run that takes longer than this has hung: no verdict.
CHECK_TIMEOUT = 1800
TIMED_OUT = -1000


def run(args, env=None, cwd=None, timeout=None):
    started = time.monotonic()
    try:
        done = subprocess.run(args, cwd=cwd or ROOT, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors="replace", timeout=timeout)
    except subprocess.TimeoutExpired as expired:
        output = expired.output or ""
        if isinstance(output, bytes):
            output = output.decode(errors="replace")
        return TIMED_OUT, output, time.monotonic() - started
    return done.returncode, done.stdout, time.monotonic() - started


def failed_tests(output):
    """The tests whose own checks failed: gtest's verdict lines."""
    seen = []
    for name in re.findall(r"^\[  FAILED  \] ([^,\s]+)", output, re.M):
        if name not in seen and not name.isdigit():
            seen.append(name)
    return seen


def broken_tests(output):
    """The tests ctest saw end without a verdict: crashed, timed out, killed."""
    return re.findall(r"Test +#\d+: (\S+) .*\*\*\*(?!Failed)(\w+)", output)


def checks(build, soak_seconds, soak_seed, jobs):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    binary = os.path.join(build, "tests", "equivalence", "equivalence_tests")
    # Every test of the suite's binary but the sample designs, which ctest
    # runs next, one design at a time.
    yield ("own checks and sessions", [binary, "--gtest_filter=-SampleDesigns/Equivalence.*"], env, None)
    yield ("sample designs",
           ["ctest", "-j", str(jobs), "-R", r"Equivalence\.", "--stop-on-failure", "--output-on-failure"], env, build)
    kept = tempfile.mkdtemp(prefix="mutate-sessions-")
    yield ("soak", [os.path.join(build, "tests", "equivalence", "edit_session_soak"), "--seconds", str(soak_seconds),
                    "--from-seed", str(soak_seed), "--kept", kept], env, None)


def verdict_of(name, code, output):
    """(caught, what): caught only when a check of its own failed."""
    if code == 0:
        return False, None
    if code == TIMED_OUT:
        return False, "%s timed out, no verdict" % name
    if name == "soak":
        found = re.search(r"^seed (\d+): (after step \d+, [^:]+)", output, re.M)
        if found and code == 1:
            return True, "soak: seed %s, %s" % (found.group(1), found.group(2))
        return False, "soak ended without a verdict (exit %d)" % code
    tests = failed_tests(output)
    broken = broken_tests(output)
    if tests and not broken and (name != "own checks and sessions" or code == 1):
        return True, ", ".join(tests[:2])
    if broken:
        return False, "%s: %s (%s), no verdict" % (name, broken[0][0], broken[0][1])
    return False, "%s ended without a verdict (exit %d)" % (name, code)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--soak", type=int, default=45, help="seconds of the soak run on each fault")
    parser.add_argument("--seed", type=int, help="the seed the soak's sessions come from (else a fresh one)")
    parser.add_argument("--only", action="append", default=[], help="faults whose name holds this text")
    options = parser.parse_args()
    soak_seed = options.seed if options.seed is not None else random.SystemRandom().getrandbits(63)
    print("mutate: the soak's sessions come from seed %d (again: --seed %d)" % (soak_seed, soak_seed), flush=True)
    jobs = int(os.environ.get("CTEST_PARALLEL_LEVEL", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "3")))
    build_jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "3")
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, interrupted)

    faults = read_catalogue(CATALOGUE)
    if options.only:
        faults = [f for f in faults if any(o in f["fault"] for o in options.only)]
    rows = []
    missed = 0
    # The baseline: every check passes on the code as it is, or no verdict
    # on a planted fault means anything.
    print("[baseline] the checks on the checkout as it is", flush=True)
    code, output, _ = run(["cmake", "--build", options.build, "-j", build_jobs, "--target"] + TARGETS)
    if code != 0:
        print("mutate: the checkout does not build:\n" + "\n".join(output.strip().splitlines()[-20:]))
        return 2
    for name, args, env, cwd in checks(options.build, options.soak, soak_seed, jobs):
        code, output, seconds = run(args, env=env, cwd=cwd, timeout=CHECK_TIMEOUT)
        if code != 0:
            _, what = verdict_of(name, code, output)
            print("mutate: the baseline fails (%s); mend that before planting faults\n%s"
                  % (what, "\n".join(output.strip().splitlines()[-30:])))
            return 2
        print("    %s: clean, %.0f s" % (name, seconds), flush=True)
    try:
        for number, fault in enumerate(faults, 1):
            path = os.path.join(ROOT, fault["file"])
            text = open(path, encoding="utf-8").read()
            if text.count(fault["from"]) != 1:
                rows.append((fault, "NOT PLANTED: the line is not found once in " + fault["file"], 0.0))
                missed += 1
                continue
            print("[%d/%d] %s (%s)" % (number, len(faults), fault["fault"], fault["file"]), flush=True)
            planted[path] = text
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(text.replace(fault["from"], fault["to"]))
            started = time.monotonic()
            code, output, _ = run(["cmake", "--build", options.build, "-j", build_jobs, "--target"] + TARGETS)
            if code != 0:
                restore()
                rows.append((fault, "NOT BUILT: " + (output.strip().splitlines() or [""])[-1][:80], 0.0))
                missed += 1
                continue
            verdict = None
            unsettled = []
            for name, args, env, cwd in checks(options.build, options.soak, soak_seed, jobs):
                code, output, _ = run(args, env=env, cwd=cwd, timeout=CHECK_TIMEOUT)
                caught, what = verdict_of(name, code, output)
                if caught:
                    verdict = what
                    break
                if what:
                    # No verdict: the later checks still run.
                    unsettled.append(what)
            restore()
            elapsed = time.monotonic() - started
            if verdict is None:
                verdict = "NOT CAUGHT" + (" (%s)" % "; ".join(unsettled) if unsettled else "")
                missed += 1
            rows.append((fault, verdict, elapsed))
            print("    %s, %.0f s" % (verdict, elapsed), flush=True)
    finally:
        restore()
        # The build is left as the checkout's own code builds it (the next
        # build does it after an interruption).
        if not stopped:
            run(["cmake", "--build", options.build, "-j", build_jobs, "--target"] + TARGETS)

    width = max(len(f["fault"]) for f, _, _ in rows) if rows else 10
    print()
    print("%-*s | %-16s | %s | %s" % (width, "fault", "area", "seconds", "caught by"))
    print("%s-|-%s-|-%s-|-%s" % ("-" * width, "-" * 16, "-" * 7, "-" * 20))
    for fault, verdict, elapsed in rows:
        print("%-*s | %-16s | %7.0f | %s" % (width, fault["fault"], fault.get("area", ""), elapsed, verdict))
    print("%d of %d faults caught" % (len(rows) - missed, len(rows)))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
