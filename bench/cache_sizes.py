#!/usr/bin/env python3
"""Times the check cache and the map cache against uncached runs on trees of
several sizes and kinds, and prints each figure as a ratio beside its goal,
all in one run.

Trees (--trees, comma-separated):
  N        the first N files (in path order) of the installed CPython standard
           library without test/, lib2to3/, idlelib/ and site-packages, in a
           fresh git repository under roots = ["src"]; 0 is all of it;
  dense    a generated tree of 34 modules that gives some 4,400 faults, the
           shape of a small repository whose report is long;
  stdlib   the thirteen standard-library packages of bench/stdlib_tree.sh,
           one root each.
Per tree:
  check: a replay (the second cached run) and the run after a one-line edit
  against `check --no-cache` (goals: a replay at most 0.7 of it, 0.1 on the
  stdlib tree; an edit at most 1.2 times it);
  map: a warm `map` (the index read from its cache) against `map --no-cache`,
  mapping the first module-level function of the tree (goal: at most 0.5).
Each figure is the best wall time of --repeat runs, shown with the CPU time
(user+sys) of that run; the runs a ratio compares take turns round by round.
A line ends in "over" when its ratio misses its goal. Run by hand:

    bench/cache_sizes.py [path/to/quorv] [--trees 8,34,74,300,0,dense,stdlib] [--repeat 7]
"""

import argparse
import ast
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

STDLIB = pathlib.Path("/usr/lib/python3.11")
LEFT_OUT = {"test", "lib2to3", "idlelib", "site-packages", "__pycache__", "lib-dynload"}
BENCH = pathlib.Path(__file__).resolve().parent

REPLAY_GOAL = 0.7
STDLIB_REPLAY_GOAL = 0.1
EDIT_GOAL = 1.2
MAP_GOAL = 0.5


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


def git_init(work):
    subprocess.run(["git", "init", "-q"], cwd=work, check=True)


def library_tree(work, files):
    (work / "src").mkdir()
    for relative in files:
        target = work / "src" / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(STDLIB / relative, target)
    (work / "quorv.toml").write_text('roots = ["src"]\n')
    git_init(work)
    return [pathlib.Path("src") / relative for relative in files]


# One generated module: unannotated module values, functions without
# annotations or docstrings, and calls between the modules, so that every
# line gives a fault or two and the map has edges to follow.
def dense_module(index, modules):
    lines = [f"import app.module_{(index + 1) % modules} as following", ""]
    for value in range(22):
        lines.append(f"value_{value} = {value}")
    lines.append("")
    for function in range(22):
        lines += [
            f"def function_{function}(first, second):",
            f"    total = first + second + value_{function % 22}",
            f"    following.function_{(function + 1) % 22}(total, second)",
            "    return total",
            "",
        ]
    return "\n".join(lines) + "\n"


def dense_tree(work, modules=34):
    package = work / "src" / "app"
    package.mkdir(parents=True)
    (package / "__init__.py").write_text("")
    files = [pathlib.Path("src/app/__init__.py")]
    for index in range(modules - 1):
        (package / f"module_{index}.py").write_text(dense_module(index, modules - 1))
        files.append(pathlib.Path(f"src/app/module_{index}.py"))
    (work / "quorv.toml").write_text('roots = ["src/app"]\n')
    git_init(work)
    return files


def stdlib_packages_tree(work):
    subprocess.run(["bash", str(BENCH / "stdlib_tree.sh"), str(work)], check=True, stdout=subprocess.DEVNULL)
    return sorted(path.relative_to(work) for path in (work / "src").rglob("*.py"))


def first_function(work, files):
    for relative in files:
        try:
            tree = ast.parse((work / relative).read_bytes())
        except (SyntaxError, ValueError):
            continue
        for node in tree.body:
            if isinstance(node, ast.FunctionDef):
                return f"{relative.as_posix()}::{node.name}"
    return None


def timed(quorv, work, arguments):
    """Wall and CPU seconds of one run."""
    start = time.perf_counter()
    child = subprocess.Popen([quorv, *arguments], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime


def fault_count(quorv, work):
    shown = subprocess.run([quorv, "check", "--no-cache", "--no-color"], cwd=work, capture_output=True, text=True)
    found = re.search(r"^Found (\d+) faults?$", shown.stdout, re.MULTILINE)
    return int(found.group(1)) if found else 0


def clear_cache(work):
    shutil.rmtree(work / ".quorv", ignore_errors=True)


def best(runs):
    return min(runs, key=lambda run: run[0]) if runs else None


def measure(quorv, work, files, repeat):
    edited = work / files[-1]
    original = edited.read_bytes()
    symbol = first_function(work, files)
    runs = {name: [] for name in ("uncached", "replay", "edit", "map_cold", "map_warm")}
    clear_cache(work)
    timed(quorv, work, ["check"])
    if symbol:
        timed(quorv, work, ["map", symbol])
    for round_number in range(repeat):
        runs["uncached"].append(timed(quorv, work, ["check", "--no-cache"]))
        runs["replay"].append(timed(quorv, work, ["check"]))
        # A one-line edit: a new comment at the end of the last file, a
        # different one each round, so every edited run misses.
        edited.write_bytes(original + f"\n# edit {round_number}\n".encode())
        runs["edit"].append(timed(quorv, work, ["check"]))
        edited.write_bytes(original)
        timed(quorv, work, ["check"])
        if symbol:
            runs["map_cold"].append(timed(quorv, work, ["map", "--no-cache", symbol]))
            runs["map_warm"].append(timed(quorv, work, ["map", symbol]))
    return {name: best(found) for name, found in runs.items()}


def line(label, run, peer=None, peer_label="", goal=None):
    text = f"  {label:22} wall {run[0]:7.4f} s  cpu {run[1]:7.4f} s"
    if peer is not None:
        ratio = run[0] / peer[0]
        text += f"  {ratio:5.2f} of {peer_label} (cpu {run[1] / peer[1]:5.2f})"
        if goal is not None:
            text += f"  goal <= {goal}" + ("" if ratio <= goal else "  over")
    return text


def build_tree(kind, work, every_file):
    if kind == "dense":
        return "dense", dense_tree(work)
    if kind == "stdlib":
        return "stdlib tree", stdlib_packages_tree(work)
    size = int(kind)
    files = every_file if size == 0 else every_file[:size]
    return "library", library_tree(work, files)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quorv", nargs="?", default="build/quorv")
    parser.add_argument("--trees", "--sizes", default="8,34,74,300,0,dense,stdlib")
    parser.add_argument("--repeat", type=int, default=7)
    arguments = parser.parse_args()
    quorv = str(pathlib.Path(arguments.quorv).resolve())
    every_file = library_files()
    print(f"load average {os.getloadavg()[0]:.1f}", flush=True)
    for kind in arguments.trees.split(","):
        with tempfile.TemporaryDirectory() as directory:
            work = pathlib.Path(directory)
            name, files = build_tree(kind, work, every_file)
            faults = fault_count(quorv, work)
            runs = measure(quorv, work, files, arguments.repeat)
        replay_goal = STDLIB_REPLAY_GOAL if kind == "stdlib" else REPLAY_GOAL
        print(f"{name}: {len(files)} files, {faults} faults", flush=True)
        print(line("check --no-cache", runs["uncached"]))
        print(line("replay", runs["replay"], runs["uncached"], "uncached", replay_goal))
        print(line("after a one-line edit", runs["edit"], runs["uncached"], "uncached", EDIT_GOAL))
        if runs["map_cold"]:
            print(line("map --no-cache", runs["map_cold"]))
            print(line("map, warm", runs["map_warm"], runs["map_cold"], "--no-cache", MAP_GOAL), flush=True)
    print(f"load average {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    sys.exit(main())
