#!/usr/bin/env python3
"""Times the check cache and the map cache against uncached runs at several
repository sizes, and prints each figure as a ratio, all in one run.

The trees are the first N files (in path order) of the installed CPython
standard library without test/, lib2to3/, idlelib/ and site-packages, each in
a fresh git repository under roots = ["src"]; the last size is the whole
library. Per size:
  check: a replay (the second cached run) and the run after a one-line edit
  against `check --no-cache`;
  map: a warm `map` (the index read from its cache) against `map --no-cache`,
  mapping the first module-level function of the tree.
Each figure is the best wall time of --repeat runs, shown with the CPU time
(user+sys) of that run; the runs a ratio compares take turns round by round.
Run by hand:

    bench/cache_sizes.py [path/to/quorv] [--sizes 8,34,74,300,0] [--repeat 7]

(0 stands for the whole library.)
"""

import argparse
import ast
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

STDLIB = pathlib.Path("/usr/lib/python3.11")
LEFT_OUT = {"test", "lib2to3", "idlelib", "site-packages", "__pycache__", "lib-dynload"}


def library_files():
    files = []
    for path in sorted(STDLIB.rglob("*.py")):
        relative = path.relative_to(STDLIB)
        if LEFT_OUT.intersection(relative.parts) or relative.parts[0].startswith("config-"):
            continue
        try:
            ast.parse(path.read_bytes())
        except (SyntaxError, ValueError):
            continue
        files.append(relative)
    return files


def make_tree(work, files):
    (work / "src").mkdir()
    for relative in files:
        target = work / "src" / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(STDLIB / relative, target)
    (work / "quorv.toml").write_text('roots = ["src"]\n')
    subprocess.run(["git", "init", "-q"], cwd=work, check=True)


def first_function(work, files):
    for relative in files:
        tree = ast.parse((work / "src" / relative).read_bytes())
        for node in tree.body:
            if isinstance(node, ast.FunctionDef):
                return f"src/{relative.as_posix()}::{node.name}"
    return None


def timed(quorv, work, arguments):
    """Wall and CPU seconds of one run."""
    start = time.perf_counter()
    child = subprocess.Popen([quorv, *arguments], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime


def clear_cache(work):
    shutil.rmtree(work / ".quorv", ignore_errors=True)


def best(runs):
    return min(runs, key=lambda run: run[0])


def measure(quorv, work, files, repeat):
    edited = work / "src" / files[-1]
    original = edited.read_bytes()
    symbol = first_function(work, files)
    uncached, replay, edit, map_cold, map_warm = [], [], [], [], []
    clear_cache(work)
    timed(quorv, work, ["check"])
    if symbol:
        timed(quorv, work, ["map", symbol])
    for round_number in range(repeat):
        uncached.append(timed(quorv, work, ["check", "--no-cache"]))
        replay.append(timed(quorv, work, ["check"]))
        # A one-line edit: a new comment at the end of the last file, a
        # different one each round, so every edited run misses.
        edited.write_bytes(original + f"\n# edit {round_number}\n".encode())
        edit.append(timed(quorv, work, ["check"]))
        edited.write_bytes(original)
        timed(quorv, work, ["check"])
        if symbol:
            map_cold.append(timed(quorv, work, ["map", "--no-cache", symbol]))
            map_warm.append(timed(quorv, work, ["map", symbol]))
    return best(uncached), best(replay), best(edit), (best(map_cold) if symbol else None), (
        best(map_warm) if symbol else None)


def line(label, run, peer=None, peer_label=""):
    text = f"  {label:22} wall {run[0]:7.4f} s  cpu {run[1]:7.4f} s"
    if peer is not None:
        text += f"  {run[0] / peer[0]:5.2f} of {peer_label} (cpu {run[1] / peer[1]:5.2f})"
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quorv", nargs="?", default="build/quorv")
    parser.add_argument("--sizes", default="8,34,74,300,0")
    parser.add_argument("--repeat", type=int, default=7)
    arguments = parser.parse_args()
    quorv = str(pathlib.Path(arguments.quorv).resolve())
    every_file = library_files()
    print(f"load average {os.getloadavg()[0]:.1f}", flush=True)
    for size in (int(size) for size in arguments.sizes.split(",")):
        files = every_file if size == 0 else every_file[:size]
        with tempfile.TemporaryDirectory() as directory:
            work = pathlib.Path(directory)
            make_tree(work, files)
            uncached, replay, edit, map_cold, map_warm = measure(quorv, work, files, arguments.repeat)
        print(f"{len(files)} files", flush=True)
        print(line("check --no-cache", uncached))
        print(line("replay", replay, uncached, "uncached"))
        print(line("after a one-line edit", edit, uncached, "uncached"))
        if map_cold:
            print(line("map --no-cache", map_cold))
            print(line("map, warm", map_warm, map_cold, "--no-cache"), flush=True)
    print(f"load average {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    sys.exit(main())
