#!/usr/bin/env python3
"""The first synchronisation as a user runs it, beside curl.

Times `qmrf-tool library sync` of a made-up catalogue (3,000 designs unless
told otherwise) into a fresh home, as a whole process, against curl replaying
the very requests that command sends (the required files, the catalogues and
the batches) three at a time, answers thrown away. The requests are recorded
once, by a warm-up run of the command through a small recording relay; the
timed runs then go to the content server directly. The two commands alternate
run by run, so a busy machine slows both alike. Prints each command's minimum,
median and mean wall and CPU time (user and system), the ratios of the medians
and of the minimums (goal: at most 1.5), the load average seen, and how the
command's own time splits, by when its lines come:

  start-up          process start and the application's root, until its first line
  required          the required files and the three catalogues
  download          the batches, until every design is written and recorded
  classify and end  the classification, the maps and settings written, the exit

`sync_bench` (in process) times only the download and classification stages.

  bench/sync-vs-curl.py [--build DIR] [--designs N] [--payload BYTES] [--runs N] [--warmup N]
"""
import argparse
import http.client
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def timed(command, env=None, capture=False):
    """Wall time, CPU time (user + system) of one run, and with `capture` each
    line of its standard output with the seconds since the start it came at
    (the tool writes each line out at once)."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                             stderr=subprocess.PIPE, env=env)
    lines = []
    if capture:
        for line in child.stdout:
            lines.append((time.perf_counter() - start, line.decode(errors="replace")))
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    errors = child.stderr.read()
    if code != 0:
        sys.exit(f"{' '.join(command)} failed ({code}): {errors.decode(errors='replace')}")
    return elapsed, usage.ru_utime + usage.ru_stime, lines


def describe(name, times):
    for what, index in (("wall", 0), ("cpu", 1)):
        ms = [t[index] * 1000 for t in times]
        spread = statistics.stdev(ms) if len(ms) > 1 else 0.0
        print(f"  {name:<22} {what:<4} min {min(ms):8.1f} ms   median {statistics.median(ms):8.1f} ms   "
              f"mean {statistics.mean(ms):8.1f} ± {spread:6.1f} ms   ({len(ms)} runs)")


def recording_relay(upstream_port, recorded):
    """A relay on 127.0.0.1 that hands each POST on to the content server and keeps its headers and body."""

    class Relay(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            headers = {k: v for k, v in self.headers.items() if k.lower() in ("content-type", "soapaction")}
            recorded.append((self.path, headers, body))
            upstream = http.client.HTTPConnection("127.0.0.1", upstream_port)
            upstream.request("POST", self.path, body=body, headers=headers)
            answer = upstream.getresponse()
            data = answer.read()
            self.send_response(answer.status)
            self.send_header("Content-Type", answer.getheader("Content-Type", "text/xml"))
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            upstream.close()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Relay)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def fresh_home(work, n):
    home = os.path.join(work, f"home-{n}")
    env = dict(os.environ)
    for name in ("data", "config", "cache"):
        os.makedirs(os.path.join(home, name))
    env.update(XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"))
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    return home, env


def stages(lines, elapsed):
    """The command's stages in seconds: start-up (until its first line, the
    root made), required (required files and catalogues, until "Catalogue:"),
    download (until its last "downloaded" line) and the rest (classification,
    the maps and settings written, the root taken down, the process's end)."""
    first = lines[0][0] if lines else elapsed
    catalogue = next((t for t, line in lines if line.startswith("Catalogue: ")), first)
    downloaded = max((t for t, line in lines if line.startswith("  downloaded ")), default=catalogue)
    return first, catalogue - first, downloaded - catalogue, elapsed - downloaded


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(root, "build"), help="the build folder (default: build/)")
    parser.add_argument("--designs", type=int, default=3000, help="designs in the catalogue (default 3000)")
    parser.add_argument("--payload", type=int, default=4096, help="bytes of payload per design (default 4096)")
    parser.add_argument("--runs", type=int, default=7, help="timed runs of each command (default 7)")
    parser.add_argument("--warmup", type=int, default=2, help="untimed runs of each first (default 2)")
    args = parser.parse_args()

    tool = os.path.join(args.build, "tools", "qmrf-tool", "qmrf-tool")
    server_program = os.path.join(args.build, "tools", "content-server", "content-server")
    for program in (tool, server_program):
        if not os.access(program, os.X_OK):
            sys.exit(f"no {program}: build first")
    if not shutil.which("curl"):
        sys.exit("no curl")

    with tempfile.TemporaryDirectory(prefix="sync-bench-") as work:
        served = os.path.join(work, "served")
        subprocess.run([tool, "library", "sample", served, "--designs", str(args.designs), "--payload",
                        str(args.payload)], check=True, stdout=subprocess.DEVNULL)
        server = subprocess.Popen([server_program, "--root", served, "--port", "0"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        try:
            first = server.stdout.readline().decode()
            endpoint = first.rsplit(" at ", 1)[1].strip()
            port = int(endpoint.split(":")[2].split("/")[0])
            # The server logs a line per request: read and dropped, so its pipe never fills.
            threading.Thread(target=lambda: [None for _ in server.stdout], daemon=True).start()

            # The command's requests, recorded through the relay.
            recorded = []
            relay = recording_relay(port, recorded)
            relay_endpoint = f"http://127.0.0.1:{relay.server_address[1]}/ESDWebservice.asmx"
            _, env = fresh_home(work, "recording")
            timed([tool, "library", "sync", "--endpoint", relay_endpoint], env)
            relay.shutdown()
            curl = ["curl", "-s", "-Z", "--parallel-max", "3"]
            for i, (path, headers, body) in enumerate(recorded):
                request = os.path.join(work, f"request-{i}.xml")
                with open(request, "wb") as f:
                    f.write(body)
                if i > 0:
                    curl.append("--next")
                for name, value in headers.items():
                    curl += ["-H", f"{name}: {value}"]
                curl += ["--data-binary", "@" + request, "-o", "/dev/null", f"http://127.0.0.1:{port}{path}"]

            load = os.getloadavg()
            print(f"{args.designs} designs of {args.payload} bytes' payload; {len(recorded)} requests; "
                  f"{args.warmup} warm-up and {args.runs} timed runs each, alternating; load {load[0]:.2f}")
            times = {"qmrf-tool library sync": [], "curl": []}
            split = []
            for n in range(args.warmup + args.runs):
                home, env = fresh_home(work, n)
                sync = timed([tool, "library", "sync", "--endpoint", endpoint], env, capture=True)
                shutil.rmtree(home)
                replay = timed(curl)
                if n >= args.warmup:
                    times["qmrf-tool library sync"].append(sync[:2])
                    times["curl"].append(replay[:2])
                    split.append(stages(sync[2], sync[0]))
            end_load = os.getloadavg()
        finally:
            server.terminate()
            server.wait()
        for name in times:
            describe(name, times[name])
        for what, index in (("wall", 0), ("cpu", 1)):
            ours = [t[index] for t in times["qmrf-tool library sync"]]
            theirs = [t[index] for t in times["curl"]]
            print(f"  sync / curl, {what}: {statistics.median(ours) / statistics.median(theirs):.2f} (medians), "
                  f"{min(ours) / min(theirs):.2f} (minimums); goal at most 1.5")
        names = ("start-up", "required", "download", "classify and end")
        medians = [statistics.median(s[i] for s in split) * 1000 for i in range(4)]
        print("  the command's median stages: " + ", ".join(f"{n} {m:.0f} ms" for n, m in zip(names, medians)))
        print(f"  load average at the end: {end_load[0]:.2f} {end_load[1]:.2f} {end_load[2]:.2f}")


if __name__ == "__main__":
    main()
