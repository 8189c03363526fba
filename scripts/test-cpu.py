#!/usr/bin/env python3
"""CPU seconds (user + system, with every child process) of each test ctest knows.

  scripts/test-cpu.py [-j N] [-R REGEX] [--top N] [--out FILE] [BUILD_DIR]

Runs the tests N at once (pin the cores with taskset), each under a reaper of its own
that waits for every process the test left behind, and prints the top tests by CPU and
the sum per group (program, and its long/window/peers label). The whole table goes to
--out as tab-separated lines: name, group, CPU s, wall s, exit. Run with TMPDIR set as
the suite is (scripts/scratch-dir.sh).
"""
import argparse
import concurrent.futures
import ctypes
import json
import os
import re
import resource
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def reap_one(argv):
    """Runs argv as the test, then waits for what it left; prints its CPU."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    # What this interpreter's own start left in its children's counters is not the test's.
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rc = child.wait()
    wall = time.monotonic() - start
    # Orphans of the test were handed to this process: wait for them (a little).
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            time.sleep(0.05)
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(json.dumps({"cpu": usage.ru_utime + usage.ru_stime - before.ru_utime - before.ru_stime, "wall": wall, "rc": rc}))
    return 0


def group_of(test):
    program = os.path.basename(test["command"][0])
    labels = []
    for prop in test.get("properties", []):
        if prop["name"] == "LABELS":
            labels = prop["value"]
    if "peers" in labels:
        return "peers"
    for label in ("window", "long", "spare"):
        if label in labels:
            return f"{program}:{label}"
    return program


def prop(test, name, default=None):
    for p in test.get("properties", []):
        if p["name"] == name:
            return p["value"]
    return default


def environment(test):
    env = dict(os.environ)
    for item in prop(test, "ENVIRONMENT", []):
        key, _, value = item.partition("=")
        env[key] = value
    for item in prop(test, "ENVIRONMENT_MODIFICATION", []):
        key, _, rest = item.partition("=")
        op, _, value = rest.partition(":")
        if op == "set":
            env[key] = value
        elif op == "unset":
            env.pop(key, None)
        elif op in ("path_list_append", "string_append"):
            env[key] = env.get(key, "") + (":" if op == "path_list_append" and env.get(key) else "") + value
        elif op in ("path_list_prepend", "string_prepend"):
            env[key] = value + (":" if op == "path_list_prepend" and env.get(key) else "") + env.get(key, "")
    return env


def run(test):
    argv = [sys.executable, os.path.abspath(__file__), "--reap", "--"] + test["command"]
    proc = subprocess.Popen(argv, cwd=prop(test, "WORKING_DIRECTORY"), env=environment(test),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        data, _ = proc.communicate(timeout=prop(test, "TIMEOUT", 1500) + 15)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        data, _ = proc.communicate()
    result = json.loads(data) if data else {"cpu": 0.0, "wall": 0.0, "rc": "timeout"}
    return test["name"], group_of(test), result


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--reap":
        return reap_one(sys.argv[3:])
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("-j", type=int, default=4)
    parser.add_argument("-R", default="")
    parser.add_argument("--top", type=int, default=30)
    parser.add_argument("--out")
    args = parser.parse_args()
    listing = subprocess.run(["ctest", "--test-dir", args.build, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    tests = [t for t in json.loads(listing)["tests"] if "command" in t and re.search(args.R, t["name"])]
    # Longest first, as ctest orders them by cost.
    tests.sort(key=lambda t: -prop(t, "COST", 0))
    rows = []
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(args.j) as pool:
        for name, group, result in pool.map(run, tests):
            rows.append((name, group, result["cpu"], result["wall"], result["rc"]))
    wall = time.monotonic() - start
    if args.out:
        with open(args.out, "w") as out:
            for row in rows:
                out.write("{}\t{}\t{:.2f}\t{:.2f}\t{}\n".format(*row))
    rows.sort(key=lambda r: -r[2])
    print(f"{len(rows)} tests, {sum(r[2] for r in rows):.1f} CPU-s, {wall:.1f} s wall, "
          f"{sum(1 for r in rows if r[4] != 0)} not passed (or skipped)")
    for name, group, cpu, took, rc in rows[: args.top]:
        print(f"{cpu:8.2f} {took:8.2f}  {name} ({group}){'' if rc == 0 else f' exit {rc}'}")
    groups = {}
    for _, group, cpu, _, _ in rows:
        count, total = groups.get(group, (0, 0.0))
        groups[group] = (count + 1, total + cpu)
    print("per group:")
    for group, (count, total) in sorted(groups.items(), key=lambda g: -g[1][1]):
        print(f"{total:8.1f} {count:5d}  {group}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
